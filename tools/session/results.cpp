#include "results.h"

namespace mivexctl {
namespace {

// The failing status of a result, where the driver answered one.
struct FailingStatus {
    static std::optional<Status> Failing(const std::optional<Status> &s) { return s && !s->ok() ? s : std::nullopt; }
    template <typename Result>
    std::optional<Status> operator()(const Result &) const {
        return std::nullopt;
    }
    std::optional<Status> operator()(const SettingsFileResult &r) const { return Failing(r.status); }
    std::optional<Status> operator()(const RawResult &r) const { return Failing(r.status); }
    std::optional<Status> operator()(const PagesResult &r) const {
        return r.pages ? Failing(r.pages->status) : std::nullopt;
    }
    std::optional<Status> operator()(const SetResult &r) const {
        for (const ChannelSet &c : r.results)
            if (!c.echo.ok()) return c.echo.status;
        return std::nullopt;
    }
    std::optional<Status> operator()(const GetResult &r) const {
        for (const ChannelValue &c : r.results)
            if (!c.value.ok()) return c.value.status;
        return std::nullopt;
    }
};

} // namespace

std::string KindName(uint32_t inputKind) {
    const char *names[] = {"fixed ranges", "amplifier", "step attenuator"};
    return std::to_string(inputKind) + " (" + (inputKind < 3 ? names[inputKind] : "no gain stage") + ")";
}

const char *KindText(WarningKind kind) {
    switch (kind) {
    case WarningKind::Coerced:
        return "coerced";
    case WarningKind::NotKept:
        return "not-kept";
    case WarningKind::SideEffect:
        return "side-effect";
    case WarningKind::Note:
        break;
    }
    return "note";
}

Status FailedStatus(const StepResult &r) { return std::visit(FailingStatus{}, r.body).value_or(Status{STATUS_FAILED}); }

} // namespace mivexctl
