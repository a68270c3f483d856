#include "settings_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// How the tool reads and writes one setting through the typed client; empty set: read only.
struct Access {
    Getter get;
    Setter set;
};

Access Word(Result<uint32_t> (Svc::*get)() const, Result<uint32_t> (Svc::*set)(uint32_t) const) {
    return Access{[get](const Svc &s, uint32_t) { return FromWord((s.*get)()); },
                  [set](const Svc &s, uint32_t, double v) { return FromWord((s.*set)(static_cast<uint32_t>(v))); }};
}

Access Channel(Result<double> (Svc::*get)(uint32_t) const, Result<double> (Svc::*set)(uint32_t, double) const) {
    return Access{[get](const Svc &s, uint32_t ch) { return (s.*get)(ch); },
                  [set](const Svc &s, uint32_t ch, double v) { return (s.*set)(ch, v); }};
}

Access ChannelWord(Result<uint32_t> (Svc::*get)(uint32_t) const,
                   Result<uint32_t> (Svc::*set)(uint32_t, uint32_t) const) {
    return Access{
        [get](const Svc &s, uint32_t ch) { return FromWord((s.*get)(ch)); },
        [set](const Svc &s, uint32_t ch, double v) { return FromWord((s.*set)(ch, static_cast<uint32_t>(v))); }};
}

// A field of a record that the driver reads and writes whole: a set reads the record, changes
// the field and writes the record back, reporting the field as the driver left it.
template <typename Rec>
Access Field(std::function<Result<Rec>(const Svc &)> get, std::function<Result<Rec>(const Svc &, const Rec &)> set,
             std::function<double(const Rec &)> read, std::function<void(Rec &, double)> write) {
    return Access{[get, read](const Svc &s, uint32_t) {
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

Access Start(std::function<double(const MivexStartMode &)> read, std::function<void(MivexStartMode &, double)> write) {
    return Field<MivexStartMode>([](const Svc &s) { return s.StartMode(); },
                                 [](const Svc &s, const MivexStartMode &m) { return s.SetStartMode(m); },
                                 std::move(read), std::move(write));
}

Access Pretrig(std::function<double(const AdcPretrigMode &)> read,
               std::function<void(AdcPretrigMode &, double)> write) {
    return Field<AdcPretrigMode>([](const Svc &s) { return s.Pretrigger(); },
                                 [](const Svc &s, const AdcPretrigMode &m) { return s.SetPretrigger(m); },
                                 std::move(read), std::move(write));
}

Access Count(Counter which, std::function<double(const AdcCounter &)> read,
             std::function<void(AdcCounter &, double)> write) {
    return Field<AdcCounter>([which](const Svc &s) { return s.CounterValue(which); },
                             [which](const Svc &s, const AdcCounter &c) { return s.SetCounter(which, c); },
                             std::move(read), std::move(write));
}

Access Title(std::function<double(const AdcTitleMode &)> read, std::function<void(AdcTitleMode &, double)> write) {
    return Field<AdcTitleMode>([](const Svc &s) { return s.TitleMode(); },
                               [](const Svc &s, const AdcTitleMode &m) { return s.SetTitleMode(m); }, std::move(read),
                               std::move(write));
}

Access Clock(std::function<double(const ClockMode &)> read, std::function<void(ClockMode &, double)> write) {
    return Field<ClockMode>([](const Svc &s) { return s.Clock(); },
                            [](const Svc &s, const ClockMode &c) { return s.SetClock(c.source, c.value); },
                            std::move(read), std::move(write));
}

// The sampling-clock divider as the clock and the rate imply it.
Value Divider(const Svc &s, uint32_t) {
    const Result<ClockMode> clock = s.Clock();
    if (!clock.ok()) return Value{0.0, clock.status};
    const Value rate = s.Rate();
    if (!rate.ok()) return rate;
    return Value{rate.value > 0.0 ? std::floor(clock.value.value / rate.value + 0.5) : 0.0, rate.status};
}

// The accessors of every row of the settings schema, by the row's name.
std::vector<std::pair<const char *, Access>> Accessors() {
    return {
        {"range", Channel(&Svc::InputRange, &Svc::SetInputRange)},
        {"gain", Channel(&Svc::GainDb, &Svc::SetGainDb)},
        {"bias", Channel(&Svc::Bias, &Svc::SetBias)},
        {"gain-tuning", Channel(&Svc::GainTuning, &Svc::SetGainTuning)},
        {"inp-resist", ChannelWord(&Svc::InpResist, &Svc::SetInpResist)},
        {"dc-coupling", ChannelWord(&Svc::DcCoupling, &Svc::SetDcCoupling)},
        {"clock-source", Clock(MIVEX_FIELD(source))},
        {"clock", Clock(MIVEX_FIELD(value))},
        {"rate", Access{[](const Svc &s, uint32_t) { return s.Rate(); },
                        [](const Svc &s, uint32_t, double v) { return s.SetRate(v); }}},
        {"divider", Access{Divider, nullptr}},
        {"chan-mask", Word(&Svc::ChanMask, &Svc::SetChanMask)},
        {"master", Word(&Svc::Master, &Svc::SetMaster)},
        {"format", Word(&Svc::Format, &Svc::SetFormat)},
        {"clock-inv", Word(&Svc::ClkInv, &Svc::SetClkInv)},
        {"start-clk-sl", Word(&Svc::StartClkSl, &Svc::SetStartClkSl)},
        {"comparator-source", Start(MIVEX_FIELD(comparatorSource))},
        {"comparator-inverting", Start(MIVEX_FIELD(inverting))},
        {"comparator-level", Start(MIVEX_FIELD(level))},
        {"start-base-source", Start(MIVEX_FIELD(base.startSource))},
        {"start-mode", Start(MIVEX_FIELD(base.startMode))},
        {"stop-source", Start(MIVEX_FIELD(base.stopSource))},
        {"stop-inverting", Start(MIVEX_FIELD(base.stopInverting))},
        {"restart", Start(MIVEX_FIELD(base.restart))},
        {"pretrig", Pretrig(MIVEX_FIELD(enable))},
        {"pretrig-flag-a", Pretrig(MIVEX_FIELD(flagA))},
        {"pretrig-flag-b", Pretrig(MIVEX_FIELD(flagB))},
        {"pretrig-size", Pretrig(MIVEX_FIELD(size))},
        {"delay-enable", Count(Counter::StartDelay, MIVEX_FIELD(enable))},
        {"delay-count", Count(Counter::StartDelay, MIVEX_FIELD(count))},
        {"acq-enable", Count(Counter::Acquired, MIVEX_FIELD(enable))},
        {"acq-count", Count(Counter::Acquired, MIVEX_FIELD(count))},
        {"skip-enable", Count(Counter::Skip, MIVEX_FIELD(enable))},
        {"skip-count", Count(Counter::Skip, MIVEX_FIELD(count))},
        {"title-enable", Title(MIVEX_FIELD(enable))},
        {"title-size", Title(MIVEX_FIELD(size))},
        {"title-data", Word(&Svc::TitleData, &Svc::SetTitleData)},
        {"ctrl-flag", Word(&Svc::CtrlFlag, &Svc::SetCtrlFlag)},
    };
}

#undef MIVEX_FIELD

// How the tool shows a schema row's values: words in hexadecimal where the schema says so, the
// gain as its fixed-range ratio (UnitOn gives dB on the other input kinds).
Unit ShownUnit(const mivex::schema::Setting &row) {
    if (row.display == mivex::schema::Display::Hex) return Unit::Hex;
    if (row.unit == mivex::schema::Unit::Hz) return Unit::Hz;
    if (row.unit == mivex::schema::Unit::Volt) return Unit::Volt;
    return row.rule == mivex::schema::Rule::Flag ? Unit::Flag : Unit::Plain;
}

// The named values of an option setting, from its row of the settings schema.
std::vector<Symbol> SymbolsOf(const mivex::schema::Setting &row) {
    if (row.type != mivex::schema::Type::Option) return {};
    std::vector<Symbol> symbols;
    for (const mivex::schema::Option &o : mivex::schema::DomainOf(row, mivex::schema::BoardFacts{}).options)
        symbols.push_back(Symbol{o.name, o.value, o.meaning});
    return symbols;
}

Setting FromRow(const mivex::schema::Setting &row, const Access &a) {
    return Setting{&row,
                   row.name,
                   row.label,
                   ShownUnit(row),
                   row.perChannel,
                   row.type != mivex::schema::Type::Real,
                   a.get,
                   row.setCode != 0 ? a.set : Setter{},
                   row.getCode,
                   row.setCode,
                   row.fileKeys[0] != nullptr ? row.fileKeys[0]->name : "",
                   SymbolsOf(row),
                   row.derived};
}

[[noreturn]] void Mismatch(const char *what, const char *name) {
    std::fprintf(stderr, "mivexctl: internal error: %s %s\n", what, name);
    std::abort();
}

// One setting a schema row, in the schema's order; a row without accessors, or accessors
// without a row, stop the tool at its first use of the table.
std::vector<Setting> Build() {
    const std::vector<std::pair<const char *, Access>> access = Accessors();
    std::vector<Setting> table;
    for (const mivex::schema::Setting &row : mivex::schema::Settings()) {
        const auto a =
            std::find_if(access.begin(), access.end(), [&](const auto &e) { return std::string(e.first) == row.name; });
        if (a == access.end()) Mismatch("no accessors for the schema's setting", row.name);
        if (row.setCode != 0 && !a->second.set) Mismatch("no set accessor for the schema's setting", row.name);
        table.push_back(FromRow(row, a->second));
    }
    for (const auto &e : access)
        if (mivex::schema::FindSetting(e.first) == nullptr) Mismatch("accessors for no schema setting", e.first);
    return table;
}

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

const Setting &WithRule(mivex::schema::Rule rule) {
    const std::vector<Setting> &table = Settings();
    const auto s = std::find_if(table.begin(), table.end(), [rule](const Setting &x) { return Is(x, rule); });
    if (s == table.end()) Mismatch("no setting with the schema's rule", std::to_string(static_cast<int>(rule)).c_str());
    return *s;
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
    if (Is(s, mivex::schema::Rule::Gain)) return {"dB"};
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
    if (Is(s, mivex::schema::Rule::Gain)) *expected += " (dB allowed: 6dB)";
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
    return mivex::schema::UnitOf(*s.row, inputKind) == mivex::schema::Unit::Decibel ? Unit::Decibel : s.unit;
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
