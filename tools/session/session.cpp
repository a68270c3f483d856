// The session's core: the checks every step makes and the register trace.
#include "session.h"

#include <algorithm>

#include "register_view.h"
#include "steps.h"

namespace mivexctl {

Session::~Session() { module_ = mivex::client::Submodule(); }

void Session::Fail(const std::string &what, Status status) { setup_.failure = what + " answered " + status.text(); }

bool Session::Usable(StepResult *out) const {
    if (service_) return true;
    out->error = "no usable submodule: " + setup_.failure;
    out->exit = kExitSetup;
    return false;
}

bool Session::CheckChannel(const Step &step, StepResult *out) const {
    if (!step.channel || *step.channel < channels_) return true;
    out->error = "channel " + std::to_string(*step.channel) + " is out of range: the submodule has " +
                 std::to_string(channels_) + " channel" + (channels_ == 1 ? "" : "s");
    out->exit = kExitUsage;
    return false;
}

std::vector<uint32_t> Session::Channels(const Step &step) const {
    if (step.channel) return {*step.channel};
    std::vector<uint32_t> all;
    for (uint32_t ch = 0; ch < channels_; ++ch) all.push_back(ch);
    return all;
}

TraceLog Session::Log() const {
    TraceLog log;
    log.count = traced_.count();
    log.accesses = traced_.Decoded();
    return log;
}

StepResult Session::Run(const Step &step) {
    StepResult out;
    out.step = step.spec->word;
    traced_.Clear();
    if (step.spec->run != nullptr) (this->*(step.spec->run))(step, &out);
    if (options_.trace && !out.trace) out.trace = Log();
    const bool notAsAsked =
        std::any_of(out.warnings.begin(), out.warnings.end(), [](const Warning &w) { return Fails(w.kind); });
    if (notAsAsked && options_.strict && out.exit == kExitOk) out.exit = kExitNotAsAsked;
    return out;
}

} // namespace mivexctl
