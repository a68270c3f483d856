#include "settings_table.h"

#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace mivexctl {
namespace {

using mivex::client::ClockMode;
using mivex::client::Counter;
using mivex::client::Result;

// Lets one writer serve floating-point and integer members alike. The integer branch drops any
// fraction, and converting a double outside 0 to 4294967295 to uint32_t is undefined, so a row
// that writes an integer member must be marked integer for ParseValue to check it first.
template <typename T>
void Assign(T &field, double v) {
    if constexpr (std::is_floating_point_v<T>)
        field = v;
    else
        field = static_cast<T>(static_cast<uint32_t>(v)); // integer settings are checked to fit 32 bits
}

// A double holds every 32-bit word exactly, so nothing is lost. The status is carried along even
// on failure, so callers must test it before using the value.
Value FromWord(const Result<uint32_t> &r) { return Value{static_cast<double>(r.value), r.status}; }

// Makes a row for a word that belongs to the whole submodule. The member pointers are captured by
// value because the row outlives this call.
Setting Word(const char *name, const char *label, Unit unit, Result<uint32_t> (Svc::*get)() const,
             Result<uint32_t> (Svc::*set)(uint32_t) const) {
    // The false and true are perChannel and integer. With integer set, ParseValue lets through
    // just whole numbers of 32 bits, which the cast in the set function relies on. Both functions
    // ignore the channel they are handed.
    return Setting{name,
                   label,
                   unit,
                   false,
                   true,
                   [get](const Svc &s, uint32_t) { return FromWord((s.*get)()); },
                   [set](const Svc &s, uint32_t, double v) { return FromWord((s.*set)(static_cast<uint32_t>(v))); }};
}

// Makes a per-channel row whose values are doubles from end to end. It is not marked integer, so
// ParseValue accepts fractions and negative numbers and leaves the limits to the driver.
Setting Channel(const char *name, const char *label, Unit unit, Result<double> (Svc::*get)(uint32_t) const,
                Result<double> (Svc::*set)(uint32_t, double) const) {
    return Setting{name,
                   label,
                   unit,
                   true,
                   false,
                   [get](const Svc &s, uint32_t ch) { return (s.*get)(ch); },
                   [set](const Svc &s, uint32_t ch, double v) { return (s.*set)(ch, v); }};
}

// Like Channel, but for words: values are converted on the way in and out, and the unit is fixed
// to Flag, so they print as plain integers.
Setting ChannelWord(const char *name, const char *label, Result<uint32_t> (Svc::*get)(uint32_t) const,
                    Result<uint32_t> (Svc::*set)(uint32_t, uint32_t) const) {
    return Setting{
        name,
        label,
        Unit::Flag,
        true,
        true,
        [get](const Svc &s, uint32_t ch) { return FromWord((s.*get)(ch)); },
        [set](const Svc &s, uint32_t ch, double v) { return FromWord((s.*set)(ch, static_cast<uint32_t>(v))); }};
}

// A field of a record that the driver reads and writes whole: a set reads the record, changes
// the field and writes the record back, reporting the field as the driver left it.
template <typename Rec>
Setting Field(const char *name, const char *label, Unit unit, bool integer, std::function<Result<Rec>(const Svc &)> get,
              std::function<Result<Rec>(const Svc &, const Rec &)> set, std::function<double(const Rec &)> read,
              std::function<void(Rec &, double)> write) {
    // Get and set are captured together with the member's reader and writer, so rows over the same
    // record differ just in which member they touch.
    return Setting{name,
                   label,
                   unit,
                   false,
                   integer,
                   [get, read](const Svc &s, uint32_t) {
                       // The member is read out whatever the status says; the status in the result
                       // tells whether the number means anything.
                       Result<Rec> r = get(s);
                       return Value{read(r.value), r.status};
                   },
                   [get, set, read, write](const Svc &s, uint32_t, double v) {
                       // Reading afresh before each set keeps the other members: setting
                       // pretrig-size sends back enable and both flags as the driver has them now.
                       // A cached record could undo a change made through another row.
                       Result<Rec> r = get(s);
                       // Without a valid record there is nothing to merge into, so nothing is
                       // written. The result holds the requested value with the status of the
                       // failed read.
                       if (!r.ok()) return Value{v, r.status};
                       write(r.value, v);
                       // The value comes from the record that the set returned, not from v, so an
                       // adjustment reported by the driver shows up in the result.
                       Result<Rec> done = set(s, r.value);
                       return Value{read(done.value), done.status};
                   }};
}

// The reader and the writer of one member (path) of a record.
#define MIVEX_FIELD(path)                                                                                              \
    [](const auto &r) { return static_cast<double>(r.path); }, [](auto &r, double v) { Assign(r.path, v); }

// MIVEX_FIELD expands to two lambdas separated by a comma and so fills both read and write. They
// are generic; converting them to these std::function types fixes the record type. The integer
// flag is a parameter because the level is entered as a fractional voltage while the other members
// are words.
Setting Start(const char *name, const char *label, Unit unit, bool integer,
              std::function<double(const MivexStartMode &)> read, std::function<void(MivexStartMode &, double)> write) {
    return Field<MivexStartMode>(
        name, label, unit, integer, [](const Svc &s) { return s.StartMode(); },
        [](const Svc &s, const MivexStartMode &m) { return s.SetStartMode(m); }, std::move(read), std::move(write));
}

// Every row made here is an integer one, so the flag is fixed.
Setting Pretrig(const char *name, const char *label, Unit unit, std::function<double(const AdcPretrigMode &)> read,
                std::function<void(AdcPretrigMode &, double)> write) {
    return Field<AdcPretrigMode>(
        name, label, unit, true, [](const Svc &s) { return s.Pretrigger(); },
        [](const Svc &s, const AdcPretrigMode &m) { return s.SetPretrigger(m); }, std::move(read), std::move(write));
}

// One record type serves three counters. The counter is captured in both lambdas, so a row reads
// and writes the same one.
Setting Count(const char *name, const char *label, Unit unit, Counter which,
              std::function<double(const AdcCounter &)> read, std::function<void(AdcCounter &, double)> write) {
    return Field<AdcCounter>(
        name, label, unit, true, [which](const Svc &s) { return s.CounterValue(which); },
        [which](const Svc &s, const AdcCounter &c) { return s.SetCounter(which, c); }, std::move(read),
        std::move(write));
}

Setting Title(const char *name, const char *label, Unit unit, std::function<double(const AdcTitleMode &)> read,
              std::function<void(AdcTitleMode &, double)> write) {
    return Field<AdcTitleMode>(
        name, label, unit, true, [](const Svc &s) { return s.TitleMode(); },
        [](const Svc &s, const AdcTitleMode &m) { return s.SetTitleMode(m); }, std::move(read), std::move(write));
}

// SetClock takes source and frequency apart, yet both come from the record just read. Changing
// clock-source therefore sends the current frequency again, and changing clock sends the current
// source.
Setting Clock(const char *name, const char *label, Unit unit, bool integer,
              std::function<double(const ClockMode &)> read, std::function<void(ClockMode &, double)> write) {
    return Field<ClockMode>(
        name, label, unit, integer, [](const Svc &s) { return s.Clock(); },
        [](const Svc &s, const ClockMode &c) { return s.SetClock(c.source, c.value); }, std::move(read),
        std::move(write));
}

// The sampling-clock divider as the clock and the rate imply it.
Value Divider(const Svc &s, uint32_t) {
    // Either read can fail, and its status is then returned in place of a divider.
    const Result<ClockMode> clock = s.Clock();
    if (!clock.ok()) return Value{0.0, clock.status};
    const Value rate = s.Rate();
    if (!rate.ok()) return rate;
    // Adding 0.5 before floor rounds to the nearest whole number: a clock of 100 MHz at a rate of
    // 30 MHz gives 3.33, then 3.83, then 3. A rate of zero gives 0 instead of a division by zero.
    return Value{rate.value > 0.0 ? std::floor(clock.value.value / rate.value + 0.5) : 0.0, rate.status};
}

std::vector<Setting> Build() {
    return {
        Channel("range", "input range", Unit::Volt, &Svc::InputRange, &Svc::SetInputRange),
        // A plain ratio on fixed-range inputs, dB on the amplifier and attenuator inputs.
        Channel("gain", "gain", Unit::Plain, &Svc::GainDb, &Svc::SetGainDb),
        Channel("bias", "bias", Unit::Volt, &Svc::Bias, &Svc::SetBias),
        Channel("gain-tuning", "gain tuning", Unit::Plain, &Svc::GainTuning, &Svc::SetGainTuning),
        ChannelWord("inp-resist", "input resistance", &Svc::InpResist, &Svc::SetInpResist),
        ChannelWord("dc-coupling", "DC coupling", &Svc::DcCoupling, &Svc::SetDcCoupling),
        Clock("clock-source", "clock source", Unit::Hex, true, MIVEX_FIELD(source)),
        Clock("clock", "clock frequency", Unit::Hz, false, MIVEX_FIELD(value)),
        Setting{"rate", "sampling rate", Unit::Hz, false, false, [](const Svc &s, uint32_t) { return s.Rate(); },
                [](const Svc &s, uint32_t, double v) { return s.SetRate(v); }},
        Setting{"divider", "divider", Unit::Plain, false, true, Divider, nullptr},
        Word("chan-mask", "channel mask", Unit::Hex, &Svc::ChanMask, &Svc::SetChanMask),
        Word("master", "master mode", Unit::Plain, &Svc::Master, &Svc::SetMaster),
        Word("format", "data format", Unit::Plain, &Svc::Format, &Svc::SetFormat),
        Word("clock-inv", "clock inversion", Unit::Flag, &Svc::ClkInv, &Svc::SetClkInv),
        Word("start-clk-sl", "start-clock select", Unit::Flag, &Svc::StartClkSl, &Svc::SetStartClkSl),
        Start("start-source", "start comparator source", Unit::Plain, true, MIVEX_FIELD(comparatorSource)),
        Start("start-inverting", "start comparator inversion", Unit::Flag, true, MIVEX_FIELD(inverting)),
        Start("start-level", "start level", Unit::Volt, false, MIVEX_FIELD(level)),
        Start("start-base-source", "start source", Unit::Plain, true, MIVEX_FIELD(base.startSource)),
        Start("start-mode", "start mode", Unit::Flag, true, MIVEX_FIELD(base.startMode)),
        Start("stop-source", "stop source", Unit::Plain, true, MIVEX_FIELD(base.stopSource)),
        Start("stop-inverting", "stop inversion", Unit::Flag, true, MIVEX_FIELD(base.stopInverting)),
        Start("restart", "restart", Unit::Flag, true, MIVEX_FIELD(base.restart)),
        Pretrig("pretrig", "pretrigger enable", Unit::Flag, MIVEX_FIELD(enable)),
        Pretrig("pretrig-flag-a", "pretrigger flag A", Unit::Flag, MIVEX_FIELD(flagA)),
        Pretrig("pretrig-flag-b", "pretrigger flag B", Unit::Flag, MIVEX_FIELD(flagB)),
        Pretrig("pretrig-size", "pretrigger size (words)", Unit::Plain, MIVEX_FIELD(size)),
        Count("delay-enable", "start-delay counter enable", Unit::Flag, Counter::StartDelay, MIVEX_FIELD(enable)),
        Count("delay-count", "start-delay count (words)", Unit::Plain, Counter::StartDelay, MIVEX_FIELD(count)),
        Count("acq-enable", "acquired-sample counter enable", Unit::Flag, Counter::Acquired, MIVEX_FIELD(enable)),
        Count("acq-count", "acquired-sample count (words)", Unit::Plain, Counter::Acquired, MIVEX_FIELD(count)),
        Count("skip-enable", "skip-sample counter enable", Unit::Flag, Counter::Skip, MIVEX_FIELD(enable)),
        Count("skip-count", "skip-sample count (words)", Unit::Plain, Counter::Skip, MIVEX_FIELD(count)),
        Title("title-enable", "title enable", Unit::Flag, MIVEX_FIELD(enable)),
        Title("title-size", "title size (words)", Unit::Plain, MIVEX_FIELD(size)),
        Word("title-data", "title data", Unit::Hex, &Svc::TitleData, &Svc::SetTitleData),
        Word("ctrl-flag", "board control flag", Unit::Flag, &Svc::CtrlFlag, &Svc::SetCtrlFlag),
    };
}

#undef MIVEX_FIELD

// The format must consume exactly one double. The formats used here stay well under 64 characters,
// since "%.0f" is used just for magnitudes below 1e15; snprintf would cut anything longer.
std::string Printf(const char *format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

// Built on the first call and never changed afterwards, so references and pointers into the table
// stay valid until the program ends.
const std::vector<Setting> &Settings() {
    static const std::vector<Setting> table = Build();
    return table;
}

// The match is exact and case-sensitive, unlike the named values in ParseValue. The result points
// into the static table, so the caller must not free it; null means that no row has this name.
const Setting *FindSetting(const std::string &name) {
    for (const Setting &s : Settings())
        if (name == s.name) return &s;
    return nullptr;
}

std::string FormatValue(Unit unit, double v) {
    switch (unit) {
    case Unit::Hz: {
        const double a = std::fabs(v);
        if (a >= 1e6) return Printf("%.9g MHz", v / 1e6);
        if (a >= 1e3) return Printf("%.9g kHz", v / 1e3);
        return Printf("%.9g Hz", v);
    }
    case Unit::Volt:
        return Printf("%.9g V", v);
    case Unit::Hex: {
        char buf[24];
        std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(static_cast<uint32_t>(v)));
        return buf;
    }
    case Unit::Flag:
    case Unit::Plain:
        return Printf("%.9g", v);
    }
    return Printf("%.9g", v);
}

} // namespace mivexctl
