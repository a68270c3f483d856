#include "setting_access.h"

#include <cstring>
#include <string>

namespace mivex::test {
namespace {

// Reads or replaces one member of the record that a get and a set command carry whole.
template <class Rec>
struct RecordField {
    double (*read)(const Rec &);
    void (*write)(Rec &, double);
};

// A member path cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define MIVEX_RECORD_FIELD(Rec, path)                                                                                  \
    RecordField<Rec> {                                                                                                 \
        [](const Rec &r) { return static_cast<double>(r.path); },                                                      \
            [](Rec &r, double v) { r.path = static_cast<decltype(r.path)>(v); }                                        \
    }
// NOLINTEND(bugprone-macro-parentheses)

template <class Rec>
Reading GetField(Rig &rig, const schema::Setting &s, const RecordField<Rec> &f) {
    Rec rec{};
    const MIVEX_STATUS status = rig.Cmd(s.getCode, &rec);
    return Reading{f.read(rec), status};
}

template <class Rec>
MIVEX_STATUS SetField(Rig &rig, const schema::Setting &s, const RecordField<Rec> &f, double v) {
    Rec rec{};
    rig.Cmd(s.getCode, &rec);
    f.write(rec, v);
    return rig.Cmd(s.setCode, &rec);
}

// The record member of each setting whose command carries a record.
const std::pair<const char *, RecordField<MivexStartMode>> kStartFields[] = {
    {"comparator-source", MIVEX_RECORD_FIELD(MivexStartMode, comparatorSource)},
    {"comparator-inverting", MIVEX_RECORD_FIELD(MivexStartMode, inverting)},
    {"comparator-level", MIVEX_RECORD_FIELD(MivexStartMode, level)},
    {"start-base-source", MIVEX_RECORD_FIELD(MivexStartMode, base.startSource)},
    {"start-mode", MIVEX_RECORD_FIELD(MivexStartMode, base.startMode)},
    {"stop-source", MIVEX_RECORD_FIELD(MivexStartMode, base.stopSource)},
    {"stop-inverting", MIVEX_RECORD_FIELD(MivexStartMode, base.stopInverting)},
    {"restart", MIVEX_RECORD_FIELD(MivexStartMode, base.restart)},
};
const std::pair<const char *, RecordField<AdcPretrigMode>> kPretrigFields[] = {
    {"pretrig", MIVEX_RECORD_FIELD(AdcPretrigMode, enable)},
    {"pretrig-flag-a", MIVEX_RECORD_FIELD(AdcPretrigMode, flagA)},
    {"pretrig-flag-b", MIVEX_RECORD_FIELD(AdcPretrigMode, flagB)},
    {"pretrig-size", MIVEX_RECORD_FIELD(AdcPretrigMode, size)},
};
const std::pair<const char *, RecordField<AdcCounter>> kCounterFields[] = {
    {"delay-enable", MIVEX_RECORD_FIELD(AdcCounter, enable)}, {"delay-count", MIVEX_RECORD_FIELD(AdcCounter, count)},
    {"acq-enable", MIVEX_RECORD_FIELD(AdcCounter, enable)},   {"acq-count", MIVEX_RECORD_FIELD(AdcCounter, count)},
    {"skip-enable", MIVEX_RECORD_FIELD(AdcCounter, enable)},  {"skip-count", MIVEX_RECORD_FIELD(AdcCounter, count)},
};
const std::pair<const char *, RecordField<AdcTitleMode>> kTitleFields[] = {
    {"title-enable", MIVEX_RECORD_FIELD(AdcTitleMode, enable)},
    {"title-size", MIVEX_RECORD_FIELD(AdcTitleMode, size)},
};
const std::pair<const char *, RecordField<AdcClkMode>> kClockFields[] = {
    {"clock-source", MIVEX_RECORD_FIELD(AdcClkMode, source)},
    {"clock", MIVEX_RECORD_FIELD(AdcClkMode, value)},
};

#undef MIVEX_RECORD_FIELD

template <class Rec, size_t N>
const RecordField<Rec> *Find(const std::pair<const char *, RecordField<Rec>> (&fields)[N], const char *name) {
    for (const auto &[n, f] : fields)
        if (std::strcmp(n, name) == 0) return &f;
    return nullptr;
}

// Calls `with` with the record field of the setting, or `plain` when its command carries no record.
template <class WithField, class Plain>
auto Dispatch(const schema::Setting &s, WithField with, Plain plain) {
    if (const auto *f = Find(kStartFields, s.name)) return with(*f);
    if (const auto *f = Find(kPretrigFields, s.name)) return with(*f);
    if (const auto *f = Find(kCounterFields, s.name)) return with(*f);
    if (const auto *f = Find(kTitleFields, s.name)) return with(*f);
    if (const auto *f = Find(kClockFields, s.name)) return with(*f);
    return plain();
}

} // namespace

bool Settable(const schema::Setting &s) { return s.setCode != 0 && !s.derived; }

Reading GetSetting(Rig &rig, const schema::Setting &s, uint32_t ch) {
    return Dispatch(
        s, [&](const auto &f) { return GetField(rig, s, f); },
        [&]() {
            if (s.perChannel) {
                AdcChanValue rec{0.0, ch};
                const MIVEX_STATUS status = rig.Cmd(s.getCode, &rec);
                return Reading{rec.value, status};
            }
            if (s.type == schema::Type::Real) {
                double v = 0.0;
                const MIVEX_STATUS status = rig.Cmd(s.getCode, &v);
                return Reading{v, status};
            }
            uint32_t word = 0;
            const MIVEX_STATUS status = rig.Cmd(s.getCode, &word);
            return Reading{static_cast<double>(word), status};
        });
}

MIVEX_STATUS SetSetting(Rig &rig, const schema::Setting &s, uint32_t ch, double value) {
    return Dispatch(
        s, [&](const auto &f) { return SetField(rig, s, f, value); },
        [&]() {
            if (s.perChannel) {
                AdcChanValue rec{value, ch};
                return rig.Cmd(s.setCode, &rec);
            }
            if (s.type == schema::Type::Real) {
                double v = value;
                return rig.Cmd(s.setCode, &v);
            }
            uint32_t word = static_cast<uint32_t>(value);
            return rig.Cmd(s.setCode, &word);
        });
}

} // namespace mivex::test
