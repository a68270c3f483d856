#include "settings_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "mivex/settings_schema.hpp"
#include "numbers.h"

namespace mivexctl {
namespace {

using mivex::client::ClockMode;
using mivex::client::Counter;
using mivex::client::Result;

template <typename T>
void Assign(T &field, double v) {
    if constexpr (std::is_floating_point_v<T>)
        field = v;
    else
        field = static_cast<T>(static_cast<uint32_t>(v)); // integer settings are checked to fit 32 bits
}

Value FromWord(const Result<uint32_t> &r) { return Value{static_cast<double>(r.value), r.status}; }

Setting Word(const char *name, const char *label, Unit unit, Result<uint32_t> (Svc::*get)() const,
             Result<uint32_t> (Svc::*set)(uint32_t) const) {
    return Setting{name,
                   label,
                   unit,
                   false,
                   true,
                   [get](const Svc &s, uint32_t) { return FromWord((s.*get)()); },
                   [set](const Svc &s, uint32_t, double v) { return FromWord((s.*set)(static_cast<uint32_t>(v))); }};
}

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
    return Setting{name,
                   label,
                   unit,
                   false,
                   integer,
                   [get, read](const Svc &s, uint32_t) {
                       Result<Rec> r = get(s);
                       return Value{read(r.value), r.status};
                   },
                   [get, set, read, write](const Svc &s, uint32_t, double v) {
                       Result<Rec> r = get(s);
                       if (!r.ok()) return Value{v, r.status};
                       write(r.value, v);
                       Result<Rec> done = set(s, r.value);
                       return Value{read(done.value), done.status};
                   }};
}

// The reader and the writer of one member (path) of a record.
#define MIVEX_FIELD(path)                                                                                              \
    [](const auto &r) { return static_cast<double>(r.path); }, [](auto &r, double v) { Assign(r.path, v); }

Setting Start(const char *name, const char *label, Unit unit, bool integer,
              std::function<double(const MivexStartMode &)> read, std::function<void(MivexStartMode &, double)> write) {
    return Field<MivexStartMode>(
        name, label, unit, integer, [](const Svc &s) { return s.StartMode(); },
        [](const Svc &s, const MivexStartMode &m) { return s.SetStartMode(m); }, std::move(read), std::move(write));
}

Setting Pretrig(const char *name, const char *label, Unit unit, std::function<double(const AdcPretrigMode &)> read,
                std::function<void(AdcPretrigMode &, double)> write) {
    return Field<AdcPretrigMode>(
        name, label, unit, true, [](const Svc &s) { return s.Pretrigger(); },
        [](const Svc &s, const AdcPretrigMode &m) { return s.SetPretrigger(m); }, std::move(read), std::move(write));
}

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

Setting Clock(const char *name, const char *label, Unit unit, bool integer,
              std::function<double(const ClockMode &)> read, std::function<void(ClockMode &, double)> write) {
    return Field<ClockMode>(
        name, label, unit, integer, [](const Svc &s) { return s.Clock(); },
        [](const Svc &s, const ClockMode &c) { return s.SetClock(c.source, c.value); }, std::move(read),
        std::move(write));
}

// The sampling-clock divider as the clock and the rate imply it.
Value Divider(const Svc &s, uint32_t) {
    const Result<ClockMode> clock = s.Clock();
    if (!clock.ok()) return Value{0.0, clock.status};
    const Value rate = s.Rate();
    if (!rate.ok()) return rate;
    return Value{rate.value > 0.0 ? std::floor(clock.value.value / rate.value + 0.5) : 0.0, rate.status};
}

// The named values of an option setting, from its row of the settings schema.
std::vector<Symbol> SymbolsOf(const char *name) {
    const mivex::schema::Setting *row = mivex::schema::FindSetting(name);
    if (row == nullptr || row->type != mivex::schema::Type::Option) return {};
    std::vector<Symbol> symbols;
    for (const mivex::schema::Option &o : mivex::schema::DomainOf(*row, mivex::schema::BoardFacts{}).options)
        symbols.push_back(Symbol{o.name, o.value, o.meaning});
    return symbols;
}

// The command codes and the settings-file key of a row; its named values come from the schema.
Setting Coded(Setting s, uint32_t getCode, uint32_t setCode, const char *iniKey) {
    s.getCode = getCode;
    s.setCode = s.set ? setCode : 0;
    s.iniKey = iniKey;
    s.symbols = SymbolsOf(s.name);
    return s;
}

std::vector<Setting> Build() {
    const auto start = [](Setting s, const char *key) {
        return Coded(std::move(s), ADC_GET_STARTMODE, ADC_SET_STARTMODE, key);
    };
    const auto pretrig = [](Setting s, const char *key) {
        return Coded(std::move(s), ADC_GET_PRETRIGMODE, ADC_SET_PRETRIGMODE, key);
    };
    return {
        Coded(Channel("range", "input range", Unit::Volt, &Svc::InputRange, &Svc::SetInputRange), ADC_GET_INPRANGE,
              ADC_SET_INPRANGE, "InputRange%d"),
        // A plain ratio on fixed-range inputs, dB on the amplifier and attenuator inputs.
        Coded(Channel("gain", "gain", Unit::Plain, &Svc::GainDb, &Svc::SetGainDb), ADC_GET_GAIN, ADC_SET_GAIN,
              "GainDB%d"),
        Coded(Channel("bias", "bias", Unit::Volt, &Svc::Bias, &Svc::SetBias), ADC_GET_BIAS, ADC_SET_BIAS, "Bias%d"),
        Coded(Channel("gain-tuning", "gain tuning", Unit::Plain, &Svc::GainTuning, &Svc::SetGainTuning),
              ADC_GET_GAINTUNING, ADC_SET_GAINTUNING, "GainTuning%d"),
        Coded(ChannelWord("inp-resist", "input resistance", &Svc::InpResist, &Svc::SetInpResist), ADC_GET_INPRESIST,
              ADC_SET_INPRESIST, "InputResistance%d"),
        Coded(ChannelWord("dc-coupling", "DC coupling", &Svc::DcCoupling, &Svc::SetDcCoupling), ADC_GET_DCCOUPLING,
              ADC_SET_DCCOUPLING, "DcCoupling%d"),
        Coded(Clock("clock-source", "clock source", Unit::Hex, true, MIVEX_FIELD(source)), ADC_GET_CLKMODE,
              ADC_SET_CLKMODE, "ClockSource"),
        Coded(Clock("clock", "clock frequency", Unit::Hz, false, MIVEX_FIELD(value)), ADC_GET_CLKMODE, ADC_SET_CLKMODE,
              "ExternalClockValue"),
        Coded(Setting{"rate", "sampling rate", Unit::Hz, false, false, [](const Svc &s, uint32_t) { return s.Rate(); },
                      [](const Svc &s, uint32_t, double v) { return s.SetRate(v); }},
              ADC_GET_RATE, ADC_SET_RATE, "SamplingRate"),
        Coded(Setting{"divider", "divider", Unit::Plain, false, true, Divider, nullptr, 0, 0, "", {}, true},
              ADC_GET_RATE, 0, ""),
        Coded(Word("chan-mask", "channel mask", Unit::Hex, &Svc::ChanMask, &Svc::SetChanMask), ADC_GET_CHANMASK,
              ADC_SET_CHANMASK, "ChannelMask"),
        Coded(Word("master", "master mode", Unit::Plain, &Svc::Master, &Svc::SetMaster), ADC_GET_MASTER, ADC_SET_MASTER,
              "MasterMode"),
        Coded(Word("format", "data format", Unit::Plain, &Svc::Format, &Svc::SetFormat), ADC_GET_FORMAT, ADC_SET_FORMAT,
              "DataFormat"),
        Coded(Word("clock-inv", "clock inversion", Unit::Flag, &Svc::ClkInv, &Svc::SetClkInv), ADC_GET_CLKINV,
              ADC_SET_CLKINV, "ClockInv"),
        Coded(Word("start-clk-sl", "start-clock select", Unit::Flag, &Svc::StartClkSl, &Svc::SetStartClkSl),
              ADC_GET_STARTCLKSL, ADC_SET_STARTCLKSL, "StartClkSl"),
        Coded(Start("comparator-source", "start comparator source", Unit::Plain, true, MIVEX_FIELD(comparatorSource)),
              ADC_GET_STARTMODE, ADC_SET_STARTMODE, "StartSource"),
        start(Start("comparator-inverting", "start comparator inversion", Unit::Flag, true, MIVEX_FIELD(inverting)),
              "StartInverting"),
        start(Start("comparator-level", "start comparator level", Unit::Volt, false, MIVEX_FIELD(level)), "StartLevel"),
        start(Start("start-base-source", "start source", Unit::Plain, true, MIVEX_FIELD(base.startSource)),
              "StartBaseSource"),
        start(Start("start-mode", "start mode", Unit::Flag, true, MIVEX_FIELD(base.startMode)), "StartMode"),
        start(Start("stop-source", "stop source", Unit::Plain, true, MIVEX_FIELD(base.stopSource)), "StopSource"),
        start(Start("stop-inverting", "stop inversion", Unit::Flag, true, MIVEX_FIELD(base.stopInverting)),
              "StopInverting"),
        start(Start("restart", "restart", Unit::Flag, true, MIVEX_FIELD(base.restart)), "ReStart"),
        pretrig(Pretrig("pretrig", "pretrigger enable", Unit::Flag, MIVEX_FIELD(enable)), "IsPreTriggerMode"),
        pretrig(Pretrig("pretrig-flag-a", "pretrigger flag A", Unit::Flag, MIVEX_FIELD(flagA)), "IsPreTriggerMode"),
        pretrig(Pretrig("pretrig-flag-b", "pretrigger flag B", Unit::Flag, MIVEX_FIELD(flagB)), "IsPreTriggerMode"),
        pretrig(Pretrig("pretrig-size", "pretrigger size (words)", Unit::Plain, MIVEX_FIELD(size)),
                "PreTriggerSamples"),
        Coded(Count("delay-enable", "start-delay counter enable", Unit::Flag, Counter::StartDelay, MIVEX_FIELD(enable)),
              ADC_GET_DELAYCNT, ADC_SET_DELAYCNT, "StartDelayEnable"),
        Coded(Count("delay-count", "start-delay count (words)", Unit::Plain, Counter::StartDelay, MIVEX_FIELD(count)),
              ADC_GET_DELAYCNT, ADC_SET_DELAYCNT, "StartDelayCounter"),
        Coded(Count("acq-enable", "acquired-sample counter enable", Unit::Flag, Counter::Acquired, MIVEX_FIELD(enable)),
              ADC_GET_ACQCNT, ADC_SET_ACQCNT, "AcquiredSampleEnable"),
        Coded(Count("acq-count", "acquired-sample count (words)", Unit::Plain, Counter::Acquired, MIVEX_FIELD(count)),
              ADC_GET_ACQCNT, ADC_SET_ACQCNT, "AcquiredSampleCounter"),
        Coded(Count("skip-enable", "skip-sample counter enable", Unit::Flag, Counter::Skip, MIVEX_FIELD(enable)),
              ADC_GET_SKIPCNT, ADC_SET_SKIPCNT, "SkipSampleEnable"),
        Coded(Count("skip-count", "skip-sample count (words)", Unit::Plain, Counter::Skip, MIVEX_FIELD(count)),
              ADC_GET_SKIPCNT, ADC_SET_SKIPCNT, "SkipSampleCounter"),
        Coded(Title("title-enable", "title enable", Unit::Flag, MIVEX_FIELD(enable)), ADC_GET_TITLEMODE,
              ADC_SET_TITLEMODE, "TitleEnable"),
        Coded(Title("title-size", "title size (words)", Unit::Plain, MIVEX_FIELD(size)), ADC_GET_TITLEMODE,
              ADC_SET_TITLEMODE, "TitleSize"),
        Coded(Word("title-data", "title data", Unit::Hex, &Svc::TitleData, &Svc::SetTitleData), ADC_GET_TITLEDATA,
              ADC_SET_TITLEDATA, "TitleData"),
        Coded(Word("ctrl-flag", "board control flag", Unit::Flag, &Svc::CtrlFlag, &Svc::SetCtrlFlag), ADC_GET_CTRLFLAG,
              ADC_SET_CTRLFLAG, ""),
    };
}

#undef MIVEX_FIELD

std::string Printf(const char *format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

const std::vector<Setting> &Settings() {
    static const std::vector<Setting> table = Build();
    return table;
}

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
    case Unit::Decibel:
        return Printf("%.9g dB", v);
    case Unit::Hex:
        return Hex(static_cast<uint32_t>(v));
    case Unit::Flag:
    case Unit::Plain:
        // Counts stay exact integers: no exponent for 4294967295.
        if (v == std::floor(v) && std::fabs(v) < 1e15) return Printf("%.0f", v);
        return Printf("%.9g", v);
    }
    return Printf("%.9g", v);
}

namespace {

// "sampling rate" -> "sampling-rate"; "pretrigger size (words)" -> "pretrigger-size".
std::string Dashed(const std::string &label) {
    std::string out = label.substr(0, label.find(" ("));
    std::replace(out.begin(), out.end(), ' ', '-');
    return out;
}

// Every spelling of a setting, with the channel a per-channel file key names.
struct Spelling {
    std::string text;
    const Setting *setting;
};

std::vector<Spelling> Spellings() {
    std::vector<Spelling> all;
    for (const Setting &s : Settings()) {
        all.push_back({s.name, &s});
        all.push_back({Dashed(s.label), &s});
        const std::string key = s.iniKey;
        if (!key.empty()) all.push_back({key.substr(0, key.find("%d")), &s});
    }
    return all;
}

} // namespace

const Setting *ResolveSetting(const std::string &word, std::optional<uint32_t> *channel) {
    if (const Setting *s = FindSetting(word)) return s;
    if (const mivex::schema::Setting *row = mivex::schema::FindSetting(word)) return FindSetting(row->name);
    for (const Spelling &sp : Spellings()) {
        if (EqualNoCase(word, sp.text)) return sp.setting;
        const std::string key = sp.setting->iniKey;
        if (key.find("%d") == std::string::npos || word.size() <= sp.text.size() ||
            !EqualNoCase(word.substr(0, sp.text.size()), sp.text))
            continue;
        uint32_t ch = 0;
        if (!ParseWord(word.substr(sp.text.size()), &ch) || !std::isdigit(static_cast<unsigned char>(word.back())))
            continue;
        *channel = ch;
        return sp.setting;
    }
    return nullptr;
}

std::string SettingSuggestion(const std::string &word) {
    const std::vector<Spelling> all = Spellings();
    std::vector<std::string> texts;
    texts.reserve(all.size());
    for (const Spelling &sp : all) texts.push_back(sp.text);
    const std::string guess = Nearest(word, texts);
    for (const Spelling &sp : all)
        if (!guess.empty() && sp.text == guess) return sp.setting->name;
    return std::string();
}

std::vector<std::string> SettingNames() {
    std::vector<std::string> names;
    for (const Setting &s : Settings()) names.emplace_back(s.name);
    return names;
}

namespace {

// The unit symbols a value may carry: a rate in samples a second too, the gain in dB.
std::vector<const char *> UnitSymbols(const Setting &s) {
    if (s.unit == Unit::Hz) return {"Hz", "S/s", "Sps"};
    if (s.unit == Unit::Volt) return {"V"};
    if (std::string(s.name) == "gain") return {"dB"};
    return {""};
}

} // namespace

bool ParseValue(const Setting &s, const std::string &text, double *out, std::string *expected) {
    for (const Symbol &sym : s.symbols)
        if (EqualNoCase(text, sym.name)) {
            *out = sym.value;
            return true;
        }
    uint32_t word = 0;
    double v = 0.0;
    if (s.integer && ParseWord(text, &word)) {
        *out = word;
        return true;
    }
    for (const char *symbol : UnitSymbols(s))
        if (ParseQuantity(text, symbol, &v) && (!s.integer || (v >= 0 && v <= 4294967295.0 && v == std::floor(v)))) {
            *out = v;
            return true;
        }
    *expected = s.integer ? "a whole number 0 to 0xFFFFFFFF" : "a number";
    if (s.unit == Unit::Hz) *expected += " (SI prefix and unit allowed: 100M, 120MHz, 100MS/s)";
    if (std::string(s.name) == "gain") *expected += " (dB allowed: 6dB)";
    if (s.unit == Unit::Volt) *expected += " (SI prefix and unit allowed: 1.5V, 250mV)";
    if (!s.symbols.empty()) {
        *expected += " or one of";
        for (const Symbol &sym : s.symbols) *expected += std::string(" ") + sym.name;
    }
    return false;
}

bool Holds(const Setting &s, double asked, double held) {
    if (s.integer) return asked == held;
    return std::fabs(asked - held) <= 1e-9 * std::max(std::fabs(asked), std::fabs(held)) + 1e-12;
}

Unit UnitOn(const Setting &s, uint32_t inputKind) {
    const mivex::schema::Setting *row = mivex::schema::FindSetting(s.name);
    return row != nullptr && mivex::schema::UnitOf(*row, inputKind) == mivex::schema::Unit::Decibel ? Unit::Decibel
                                                                                                    : s.unit;
}

std::string Cell(const Setting &s, const Value &v, uint32_t inputKind) {
    if (!v.ok()) return v.status.text();
    std::string text = FormatValue(UnitOn(s, inputKind), v.value);
    if (v.status.code != STATUS_OK) text += " (" + std::string(v.status.name()) + ")";
    return text;
}

std::string Where(const Setting &s, uint32_t ch) {
    return s.perChannel ? std::string(s.label) + " (ch " + std::to_string(ch) + ")" : std::string(s.label);
}

} // namespace mivexctl
