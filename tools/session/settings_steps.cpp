// The settings steps: show, set, get and names, with what a set changed besides the value asked.
#include <algorithm>
#include <cmath>

#include "mivex/board_constants.hpp"
#include "mivex/registers.hpp"
#include "mivex/settings_schema.hpp"
#include "session.h"

namespace mivexctl {
namespace {

using mivex::schema::Rule;

bool SameValue(const Value &a, const Value &b) { return a.status.code == b.status.code && a.value == b.value; }

} // namespace

void Session::Show(const Step &, StepResult *out) {
    ShowResult &r = out->body.emplace<ShowResult>();
    if (!Usable(out)) return;
    r.channels = channels_;
    r.inputKind = inputKind_;
    r.values = Take();
}

namespace {

// Range and gain are two views of one setting of a channel: setting one changes the other.
bool Views(const Setting &a, const Setting &b) {
    return (Is(a, Rule::InputRange) && Is(b, Rule::Gain)) || (Is(a, Rule::Gain) && Is(b, Rule::InputRange));
}

} // namespace

Value Session::Read(const Setting &s, uint32_t ch) const {
    Value v = s.get(*service_, ch);
    const bool isGain = Is(s, Rule::Gain);
    if (inputKind_ != mivex::board::kKindAttenuator || !v.ok() || (!isGain && !Is(s, Rule::InputRange))) return v;
    // The driver keeps the gain asked; the attenuator realises whole dB, and the range follows.
    const Value gain = isGain ? v : WithRule(Rule::Gain).get(*service_, ch);
    if (!gain.ok()) return v;
    const double realised = mivex::board::AttRealisedGain(gain.value);
    v.value = isGain ? realised : v.value * std::pow(10.0, (gain.value - realised) / 20.0);
    return v;
}

Snapshot Session::Take() const {
    Snapshot all;
    for (const Setting &s : Settings()) {
        std::vector<Value> values;
        for (uint32_t ch = 0; ch < (s.perChannel ? channels_ : 1); ++ch) values.push_back(Read(s, ch));
        all.push_back(std::move(values));
    }
    return all;
}

namespace {

size_t Row(Rule rule) { return static_cast<size_t>(&WithRule(rule) - Settings().data()); }

// Why a setting changed beside the one set, where the board's rules say.
std::string SideWhy(const Setting &changed, const Setting &s, double now, double maxRate) {
    const bool startMode = changed.setCode == ADC_SET_STARTMODE;
    if (Is(s, Rule::Rate) && now > maxRate)
        return ", above the board's maximum of " + FormatValue(Unit::Hz, maxRate) +
               " (set rate to divide the clock down)";
    if (Is(s, Rule::StartBaseSource) && startMode && now == mivex::start_reg::kFollowSource)
        return " (a submodule that is not master follows the base module's start: source " +
               std::to_string(mivex::start_reg::kFollowSource) + ")";
    if (Is(s, Rule::Master) && startMode)
        return " (on a master submodule a start-mode setting makes the base module master too)";
    return "";
}

} // namespace

void Session::SideEffects(const Setting &changed, const std::vector<uint32_t> &channels, const Snapshot &before,
                          const Snapshot &after, StepResult *out) const {
    const std::vector<Setting> &table = Settings();
    const double maxRate = service_->Config().value.maxRate;
    for (size_t i = 0; i < table.size(); ++i) {
        const Setting &s = table[i];
        for (uint32_t ch = 0; ch < before[i].size(); ++ch) {
            const bool asked = std::find(channels.begin(), channels.end(), ch) != channels.end() &&
                               (&s == &changed || Views(s, changed));
            if (asked || s.derived || SameValue(before[i][ch], after[i][ch])) continue;
            Json d = Json::Object();
            d.Set("name", Json::String(s.name));
            if (s.perChannel) d.Set("channel", Json::Number(ch));
            d.Set("old", Json::Number(before[i][ch].value));
            d.Set("new", Json::Number(after[i][ch].value));
            Warn(out, WarningKind::SideEffect,
                 std::string("setting ") + changed.name + " also changed " + Where(s, ch) + ": " +
                     Cell(s, before[i][ch], inputKind_) + " -> " + Cell(s, after[i][ch], inputKind_) +
                     SideWhy(changed, s, after[i][ch].value, maxRate),
                 std::move(d));
        }
    }
    StaleLevels(before, after, out);
}

// The start level and the bias are kept in volts of a channel's range, their DACs in codes: a
// new range of that channel changes what the codes mean while the values read the same.
void Session::StaleLevels(const Snapshot &before, const Snapshot &after, StepResult *out) const {
    const size_t range = Row(Rule::InputRange), level = Row(Rule::StartLevel), bias = Row(Rule::Bias);
    const double watched = before[Row(Rule::ComparatorSource)][0].value;
    for (uint32_t ch = 0; ch < before[range].size(); ++ch) {
        const double was = before[range][ch].value, now = after[range][ch].value;
        if (was == now || was == 0.0) continue;
        const bool watches = watched == ch;
        const bool fixed = inputKind_ == mivex::board::kKindFixedRanges;
        for (const size_t row : {level, bias}) {
            const double v = after[row][row == bias ? ch : 0].value;
            if (v == 0.0 || (row == level && !watches) || (row == bias && !fixed)) continue;
            const Setting &s = Settings()[row];
            Json d = Json::Object();
            d.Set("name", Json::String(s.name));
            if (s.perChannel) d.Set("channel", Json::Number(ch));
            d.Set("old", Json::Number(v));
            d.Set("new", Json::Number(v * now / was));
            const std::string whose =
                row == level ? " but the comparator watches channel " + std::to_string(ch) + ", whose range went "
                             : " but its DAC codes were set for the range ";
            Warn(out, WarningKind::SideEffect,
                 Where(s, ch) + " reads " + FormatValue(Unit::Volt, v) + whose + FormatValue(Unit::Volt, was) + " -> " +
                     FormatValue(Unit::Volt, now) + (row == level ? ": the threshold" : ": the bias") +
                     " now stands at about " + FormatValue(Unit::Volt, v * now / was) + " (set " + s.name + " again)",
                 std::move(d));
        }
    }
}

namespace {

// "none on input kind 1 (amplifier): ", where the schema says the input kind has no such setting.
std::string Absent(const Setting &s, uint32_t inputKind) {
    mivex::schema::BoardFacts facts;
    facts.inputKind = inputKind;
    if (mivex::schema::DomainOf(*s.row, facts).kind != mivex::schema::DomainKind::None) return "";
    return "none on input kind " + KindName(inputKind) + ": ";
}

bool EndsWithDb(const std::string &text) { return text.size() > 2 && EqualNoCase(text.substr(text.size() - 2), "dB"); }

// "none 0x0, gen0 0x1, ...": the named values of a setting.
std::string SymbolList(const Setting &s) {
    std::string list;
    for (const Symbol &y : s.symbols) list += (list.empty() ? "" : ", ") + std::string(y.name) + " " + Hex(y.value);
    return list;
}

// A hint on why the board holds another value than the one asked for.
std::string Why(const Setting &s, const Snapshot &before) {
    if (Is(s, Rule::ClockValue) && before[Row(Rule::ClockSource)][0].value != mivex::board::kClockExternal)
        return " (only the external clock, clock-source ext = " + Hex(mivex::board::kClockExternal) +
               ", takes a frequency: set clock-source first)";
    if (Is(s, Rule::Rate) || Is(s, Rule::InputRange) || Is(s, Rule::Gain))
        return " (see 'mivexctl describe " + std::string(s.name) + "' for the legal values)";
    return "";
}

} // namespace

void Session::Set(const Step &step, StepResult *out) {
    const Setting &s = *step.setting;
    SetResult &r = out->body.emplace<SetResult>();
    r.setting = &s;
    r.inputKind = inputKind_;
    // A gain typed in dB on fixed ranges, where the gain is a plain ratio.
    const double value = UnitOn(s, inputKind_) != Unit::Decibel && EndsWithDb(step.valueText)
                             ? std::pow(10.0, step.value / 20.0)
                             : step.value;
    r.requested = value;
    if (!Usable(out) || !CheckChannel(step, out)) return;
    const std::vector<uint32_t> channels = s.perChannel ? Channels(step) : std::vector<uint32_t>{0};
    const Snapshot before = Take();
    traced_.Clear();
    for (uint32_t ch : channels) r.results.push_back(ChannelSet{ch, s.set(*service_, ch, value), std::nullopt});
    // The set's own accesses; the read-backs are not part of them.
    if (options_.trace) out->trace = Log();
    const Snapshot after = Take();
    const size_t row = static_cast<size_t>(&s - Settings().data());
    for (ChannelSet &c : r.results) {
        if (!c.echo.ok()) {
            out->exit = kExitDriver;
            continue;
        }
        c.back = after[row][c.channel];
        const Value &back = *c.back;
        if (!back.ok()) {
            Warn(out, WarningKind::Coerced, Where(s, c.channel) + " cannot be read back: " + back.status.text());
            continue;
        }
        if (!Holds(s, value, back.value)) {
            Json d = Json::Object();
            d.Set("name", Json::String(s.name));
            if (s.perChannel) d.Set("channel", Json::Number(c.channel));
            d.Set("requested", Json::Number(value));
            d.Set("achieved", Json::Number(back.value));
            const Unit unit = UnitOn(s, inputKind_);
            std::string text = Where(s, c.channel) + ": " + Absent(s, inputKind_) + "the board holds " +
                               FormatValue(unit, back.value) + ", not the " + FormatValue(unit, value) + " asked";
            if (!Holds(s, c.echo.value, back.value))
                text += " (the driver answered " + FormatValue(unit, c.echo.value) + ")";
            Warn(out, WarningKind::Coerced, text + Why(s, before), std::move(d));
        }
    }
    if (!s.symbols.empty() && Is(s, Rule::ClockSource) &&
        std::none_of(s.symbols.begin(), s.symbols.end(), [&](const Symbol &y) { return y.value == step.value; }))
        Warn(out, WarningKind::Note,
             FormatValue(s.unit, step.value) + " is not a clock source of this board (" + SymbolList(s) +
                 "): no clock");
    SideEffects(s, channels, before, after, out);
}

void Session::Get(const Step &step, StepResult *out) {
    const Setting &s = *step.setting;
    GetResult &r = out->body.emplace<GetResult>();
    r.setting = &s;
    r.inputKind = inputKind_;
    if (!Usable(out) || !CheckChannel(step, out)) return;
    for (uint32_t ch : s.perChannel ? Channels(step) : std::vector<uint32_t>{0}) {
        r.results.push_back(ChannelValue{ch, Read(s, ch)});
        if (!r.results.back().value.ok()) out->exit = kExitDriver;
    }
}

void Session::Names(const Step &, StepResult *out) { out->body.emplace<NamesResult>(); }

} // namespace mivexctl
