// The settings schema of the WYNMivex submodule: what every setting is and what it accepts, and
// every settings-file key with its parser, write format and the default the driver applies
// when a section lacks it. The driver's settings tables take their keys and defaults from here,
// and the tools print and check settings from here, so neither can drift from the other.
//
// Two parts:
// - File keys (`key::k...`) and the driver's passes over a section. A load runs the generic
//   pass and then the board pass; a save does the same. Each pass has a head, a part run once per
//   channel ("%d" in a key is the channel's number) and a tail, in this order. Some keys are read
//   by both passes with different defaults (ClockSource: "1", then "129"); the board pass's value
//   is the one that stays.
// - Settings (`Settings()`), one row per name the tools know ("rate", "clock-source"), with the
//   get/set command codes, the file keys and a domain rule. `DomainOf(setting, facts)` turns the
//   rule into a domain with the figures of this board's description (rate limits, nominal range,
//   range table, current clock) filled in.
//
// Usage:
//   mivex::schema::BoardFacts facts;          // fill from ADC_GET_CONFIG and the current state
//   facts.inputKind = 1; facts.clock = 400e6; // ...
//   for (const mivex::schema::Setting &s : mivex::schema::Settings()) {
//       const mivex::schema::Domain d = mivex::schema::DomainOf(s, facts);
//       // d.kind, d.unit, d.min, d.max, d.step, d.values, d.options, d.rule
//   }
//   const mivex::schema::KeyRead *r = mivex::schema::EffectiveRead(mivex::schema::key::kClockSource);
//   // r->def == "129": what a load applies when the key is absent
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mivex/abi.h"
#include "mivex/board_constants.hpp"
#include "mivex/registers.hpp"

namespace mivex::schema {

// ---- File keys -------------------------------------------------------------------------------

// How the driver reads a key's text.
enum class Parser : uint8_t {
    Atoi,   // decimal integer
    Strtol, // integer with a 0x (hexadecimal) or 0 (octal) prefix
    Atof,   // decimal floating-point number
};

// How the driver writes a key's value.
enum class Format : uint8_t {
    Decimal,      // "%u"
    Hex,          // "0x%X"
    TwoDecimals,  // "%.2f"
    FourDecimals, // "%.4f"
};

struct FileKey {
    const char *name; // "%d" stands for the channel's number
    Parser parser;
    Format format;
};

namespace key {
inline constexpr FileKey kMasterMode{"MasterMode", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kChannelMask{"ChannelMask", Parser::Strtol, Format::Hex};
inline constexpr FileKey kClockSource{"ClockSource", Parser::Strtol, Format::Hex};
inline constexpr FileKey kBaseExternalClockValue{"BaseExternalClockValue", Parser::Atof, Format::TwoDecimals};
inline constexpr FileKey kSamplingRate{"SamplingRate", Parser::Atof, Format::TwoDecimals};
inline constexpr FileKey kDataFormat{"DataFormat", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kCodeType{"CodeType", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kInputRange{"InputRange%d", Parser::Atof, Format::TwoDecimals};
inline constexpr FileKey kBias{"Bias%d", Parser::Atof, Format::FourDecimals};
inline constexpr FileKey kInputResistance{"InputResistance%d", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kDcCoupling{"DcCoupling%d", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kInpFilter{"InpFilter%d", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kStartBaseSource{"StartBaseSource", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kStartBaseInverting{"StartBaseInverting", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kStartMode{"StartMode", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kStopSource{"StopSource", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kStopInverting{"StopInverting", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kReStart{"ReStart", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kIsPreTriggerMode{"IsPreTriggerMode", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kPreTriggerSamples{"PreTriggerSamples", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kStartDelayEnable{"StartDelayEnable", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kStartDelayCounter{"StartDelayCounter", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kAcquiredSampleEnable{"AcquiredSampleEnable", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kAcquiredSampleCounter{"AcquiredSampleCounter", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kSkipSampleEnable{"SkipSampleEnable", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kSkipSampleCounter{"SkipSampleCounter", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kTitleEnable{"TitleEnable", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kTitleSize{"TitleSize", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kTitleData{"TitleData", Parser::Strtol, Format::Decimal};
inline constexpr FileKey kStartClkSl{"StartClkSl", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kExternalClockValue{"ExternalClockValue", Parser::Atof, Format::TwoDecimals};
inline constexpr FileKey kClockInv{"ClockInv", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kGainDB{"GainDB%d", Parser::Atof, Format::FourDecimals};
inline constexpr FileKey kGainTuning{"GainTuning%d", Parser::Atof, Format::FourDecimals};
inline constexpr FileKey kStartSource{"StartSource", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kStartInverting{"StartInverting", Parser::Atoi, Format::Decimal};
inline constexpr FileKey kStartLevel{"StartLevel", Parser::Atof, Format::TwoDecimals};
} // namespace key

// Input kinds as a set, bit k for kind k.
using KindSet = uint16_t;
constexpr KindSet kAllKinds = 0xFFFF;
constexpr KindSet kFixedKind = 1u << board::kKindFixedRanges;
constexpr KindSet kNotFixedKind = static_cast<KindSet>(kAllKinds & ~kFixedKind);
constexpr bool HasKind(KindSet set, uint32_t inputKind) { return inputKind < 16 && ((set >> inputKind) & 1u) != 0; }

// One read of a key by a pass: the default taken when the section lacks the key, and the
// input kinds on which the value takes effect (elsewhere it is read and ignored).
struct KeyRead {
    const FileKey *key;
    const char *def;
    KindSet kinds = kAllKinds;
};

// One write of a key by a pass, and the input kinds on which it is written. `when`: a further
// condition in words, or nullptr when the key is written every time.
struct KeyWrite {
    const FileKey *key;
    KindSet kinds = kAllKinds;
    const char *when = nullptr;
};

template <class T>
struct Rows {
    const T *data;
    size_t size;
    template <size_t N>
    constexpr Rows(const T (&rows)[N]) : data(rows), size(N) {}
    constexpr const T *begin() const { return data; }
    constexpr const T *end() const { return data + size; }
    constexpr const T &operator[](size_t i) const { return data[i]; }
};

// A pass over a section: the head, the part run for each channel, the tail.
template <class T>
struct PassKeys {
    Rows<T> head;
    Rows<T> channel;
    Rows<T> tail;
};

enum class Pass : uint8_t { Generic, Board };

namespace detail {
inline constexpr KeyRead kGenericReadHead[] = {
    {&key::kMasterMode, "1"},
    {&key::kChannelMask, "1"},
    {&key::kClockSource, "1"},
    {&key::kBaseExternalClockValue, "100000.0"},
    {&key::kSamplingRate, "100000.0"},
    {&key::kDataFormat, "0"},
    {&key::kCodeType, "0"},
};
inline constexpr KeyRead kGenericReadChannel[] = {
    {&key::kBias, "0.0"},
    {&key::kInputResistance, "1"},
    {&key::kDcCoupling, "1"},
    {&key::kInpFilter, "1"},
};
inline constexpr KeyRead kGenericReadTail[] = {
    {&key::kStartBaseSource, "0"},
    {&key::kStartBaseInverting, "0"},
    {&key::kStartMode, "1"},
    {&key::kStopSource, "0"},
    {&key::kStopInverting, "0"},
    {&key::kReStart, "0"},
    {&key::kIsPreTriggerMode, "0"},
    {&key::kPreTriggerSamples, "16"},
    {&key::kStartDelayEnable, "0"},
    {&key::kStartDelayCounter, "0"},
    {&key::kAcquiredSampleEnable, "0"},
    {&key::kAcquiredSampleCounter, "0"},
    {&key::kSkipSampleEnable, "0"},
    {&key::kSkipSampleCounter, "0"},
    {&key::kTitleEnable, "0"},
    {&key::kTitleSize, "0"},
    {&key::kTitleData, "0"},
};
inline constexpr KeyRead kBoardReadHead[] = {
    {&key::kClockSource, "129"},          {&key::kStartClkSl, "0"}, {&key::kExternalClockValue, "120000000.0"},
    {&key::kSamplingRate, "100000000.0"}, {&key::kClockInv, "0"},
};
// A gain key present with an empty value is skipped; a missing one applies its default.
inline constexpr KeyRead kBoardReadChannel[] = {
    {&key::kGainDB, "0.5", kNotFixedKind},
    {&key::kInputRange, "0.5", kFixedKind},
    {&key::kBias, "0.0", kFixedKind},
    {&key::kGainTuning, "0.0"},
};
inline constexpr KeyRead kBoardReadTail[] = {
    {&key::kStartSource, "3"},
    {&key::kStartInverting, "0"},
    {&key::kStartLevel, "0.0"},
};

inline constexpr KeyWrite kGenericWriteHead[] = {
    {&key::kMasterMode},
    {&key::kChannelMask},
    {&key::kClockSource},
    {&key::kBaseExternalClockValue, kAllKinds, "not with clock source gen0 or gen1 (their clocks are fixed)"},
    {&key::kSamplingRate},
    {&key::kDataFormat},
    {&key::kCodeType},
};
inline constexpr KeyWrite kGenericWriteChannel[] = {
    {&key::kInputRange}, // the nominal range; the board pass writes the fixed range over it
    {&key::kBias, kAllKinds, "only when the bias can be expressed in volts"},
    {&key::kInputResistance},
    {&key::kDcCoupling},
    {&key::kInpFilter},
};
inline constexpr KeyWrite kGenericWriteTail[] = {
    {&key::kStartBaseSource},
    {&key::kStartBaseInverting},
    {&key::kStartMode},
    {&key::kStopSource},
    {&key::kStopInverting},
    {&key::kReStart},
    {&key::kIsPreTriggerMode},
    {&key::kPreTriggerSamples},
    {&key::kStartDelayEnable},
    {&key::kStartDelayCounter},
    {&key::kAcquiredSampleEnable},
    {&key::kAcquiredSampleCounter},
    {&key::kSkipSampleEnable},
    {&key::kSkipSampleCounter},
    {&key::kTitleEnable},
    {&key::kTitleSize},
    {&key::kTitleData},
};
inline constexpr KeyWrite kBoardWriteHead[] = {
    {&key::kCodeType},     {&key::kMasterMode}, // master mode 3 (both) is stored as 1
    {&key::kClockSource},  {&key::kExternalClockValue, kAllKinds, "only with the external clock source"},
    {&key::kSamplingRate}, {&key::kClockInv},
};
inline constexpr KeyWrite kBoardWriteChannel[] = {
    {&key::kGainDB, kNotFixedKind},
    {&key::kInputRange, kFixedKind},
    {&key::kBias, kFixedKind},
    {&key::kGainTuning},
};
inline constexpr KeyWrite kBoardWriteTail[] = {
    {&key::kStartSource},     {&key::kStartInverting},     {&key::kStartLevel},
    {&key::kStartBaseSource}, {&key::kStartBaseInverting}, {&key::kStartMode},
    {&key::kStopSource},      {&key::kStopInverting},      {&key::kReStart},
    {&key::kStartClkSl},
};
} // namespace detail

// The driver's reads and writes, in its order.
inline constexpr PassKeys<KeyRead> kGenericReads{detail::kGenericReadHead, detail::kGenericReadChannel,
                                                 detail::kGenericReadTail};
inline constexpr PassKeys<KeyRead> kBoardReads{detail::kBoardReadHead, detail::kBoardReadChannel,
                                               detail::kBoardReadTail};
inline constexpr PassKeys<KeyWrite> kGenericWrites{detail::kGenericWriteHead, detail::kGenericWriteChannel,
                                                   detail::kGenericWriteTail};
inline constexpr PassKeys<KeyWrite> kBoardWrites{detail::kBoardWriteHead, detail::kBoardWriteChannel,
                                                 detail::kBoardWriteTail};

// Every key the driver reads, once each, in the order of its first read.
inline constexpr const FileKey *kFileKeys[] = {
    &key::kMasterMode,
    &key::kChannelMask,
    &key::kClockSource,
    &key::kBaseExternalClockValue,
    &key::kSamplingRate,
    &key::kDataFormat,
    &key::kCodeType,
    &key::kBias,
    &key::kInputResistance,
    &key::kDcCoupling,
    &key::kInpFilter,
    &key::kStartBaseSource,
    &key::kStartBaseInverting,
    &key::kStartMode,
    &key::kStopSource,
    &key::kStopInverting,
    &key::kReStart,
    &key::kIsPreTriggerMode,
    &key::kPreTriggerSamples,
    &key::kStartDelayEnable,
    &key::kStartDelayCounter,
    &key::kAcquiredSampleEnable,
    &key::kAcquiredSampleCounter,
    &key::kSkipSampleEnable,
    &key::kSkipSampleCounter,
    &key::kTitleEnable,
    &key::kTitleSize,
    &key::kTitleData,
    &key::kStartClkSl,
    &key::kExternalClockValue,
    &key::kClockInv,
    &key::kGainDB,
    &key::kInputRange,
    &key::kGainTuning,
    &key::kStartSource,
    &key::kStartInverting,
    &key::kStartLevel,
};

// The read whose value stays after a load (the board pass's when both passes read the key).
inline const KeyRead *EffectiveRead(const FileKey &k) {
    for (const PassKeys<KeyRead> *pass : {&kBoardReads, &kGenericReads})
        for (const Rows<KeyRead> *part : {&pass->head, &pass->channel, &pass->tail})
            for (const KeyRead &r : *part)
                if (r.key == &k) return &r;
    return nullptr;
}

inline const FileKey *FindFileKey(const char *name) {
    for (const FileKey *k : kFileKeys)
        if (std::strcmp(k->name, name) == 0) return k;
    return nullptr;
}

// ---- Settings --------------------------------------------------------------------------------

enum class Unit : uint8_t { None, Hz, Volt, Decibel, Words };
inline const char *UnitText(Unit u) {
    switch (u) {
    case Unit::Hz:
        return "Hz";
    case Unit::Volt:
        return "V";
    case Unit::Decibel:
        return "dB";
    case Unit::Words:
        return "words";
    case Unit::None:
        break;
    }
    return "";
}

enum class Type : uint8_t {
    Real,   // a double
    Word,   // a 32-bit unsigned word
    Option, // a word with named values
};
inline const char *TypeText(Type t) { return t == Type::Real ? "real" : t == Type::Word ? "word" : "option"; }

// How a tool shows a word.
enum class Display : uint8_t { Decimal, Hex };

// The rule that gives a setting's domain; DomainOf() applies it.
enum class Rule : uint8_t {
    InputRange,
    Gain,
    Bias,
    GainTuning,
    ClockSource,
    ClockValue,
    Rate,
    Divider,
    ChanMask,
    Master,
    Format,
    Flag,
    ComparatorSource,
    StartLevel,
    StartBaseSource, // start source of the base module
    StopSource,      // stop source of the base module
    PretrigSize,     // 32-bit words
    Count,           // counters, 32-bit words
    TitleSize,
    AnyWord,
};

// A named value of an option domain.
struct Option {
    const char *name;
    uint32_t value;
    const char *meaning;
};

inline constexpr Option kFlagOptions[] = {{"off", 0, "off"}, {"on", 1, "on"}};
inline constexpr Option kClockSourceOptions[] = {
    {"none", board::kClockNone, "no clock of its own (external with start-clock select)"},
    {"gen0", board::kClockGen0, "submodule generator 0"},
    {"gen1", board::kClockGen1, "submodule generator 1"},
    {"ext", board::kClockExternal, "external clock input"},
};
inline constexpr Option kComparatorSourceOptions[board::kComparatorSources] = {
    {"ch0", 0, "channel 0"},     {"ch1", 1, "channel 1"},     {"in2", 2, "start input 2"}, {"in3", 3, "start input 3"},
    {"in4", 4, "start input 4"}, {"in5", 5, "start input 5"}, {"in6", 6, "start input 6"}, {"in7", 7, "start input 7"},
};

struct Setting {
    const char *name;  // as typed: "rate"
    const char *label; // as printed: "sampling rate"
    Unit unit;         // on the amplifier and attenuator kinds; see UnitOf
    bool perChannel;
    Type type;
    Display display;
    uint32_t getCode;
    uint32_t setCode;           // 0: read only
    const FileKey *fileKeys[2]; // the keys that keep it, nullptr-terminated
    Rule rule;
    bool derived;           // computed from other settings, never set
    const char *aliases[2]; // other names it answers to, nullptr-terminated
};

namespace detail {
using K = const FileKey *;
constexpr Setting Row(const char *name, const char *label, Unit unit, bool perChannel, Type type, Display display,
                      uint32_t getCode, uint32_t setCode, K key0, K key1, Rule rule, bool derived = false,
                      const char *alias = nullptr) {
    return Setting{name,    label,   unit,         perChannel, type,    display,
                   getCode, setCode, {key0, key1}, rule,       derived, {alias, nullptr}};
}
constexpr Type R = Type::Real, W = Type::Word, O = Type::Option;
constexpr Display D = Display::Decimal, X = Display::Hex;

inline constexpr Setting kSettings[] = {
    Row("range", "input range", Unit::Volt, true, R, D, ADC_GET_INPRANGE, ADC_SET_INPRANGE, &key::kInputRange, nullptr,
        Rule::InputRange),
    Row("gain", "gain", Unit::Decibel, true, R, D, ADC_GET_GAIN, ADC_SET_GAIN, &key::kGainDB, nullptr, Rule::Gain),
    Row("bias", "bias", Unit::Volt, true, R, D, ADC_GET_BIAS, ADC_SET_BIAS, &key::kBias, nullptr, Rule::Bias),
    Row("gain-tuning", "gain tuning", Unit::None, true, R, D, ADC_GET_GAINTUNING, ADC_SET_GAINTUNING, &key::kGainTuning,
        nullptr, Rule::GainTuning),
    Row("inp-resist", "input resistance", Unit::None, true, O, D, ADC_GET_INPRESIST, ADC_SET_INPRESIST,
        &key::kInputResistance, nullptr, Rule::Flag),
    Row("dc-coupling", "DC coupling", Unit::None, true, O, D, ADC_GET_DCCOUPLING, ADC_SET_DCCOUPLING, &key::kDcCoupling,
        nullptr, Rule::Flag),
    Row("clock-source", "clock source", Unit::None, false, O, X, ADC_GET_CLKMODE, ADC_SET_CLKMODE, &key::kClockSource,
        nullptr, Rule::ClockSource),
    Row("clock", "clock frequency", Unit::Hz, false, R, D, ADC_GET_CLKMODE, ADC_SET_CLKMODE, &key::kExternalClockValue,
        &key::kBaseExternalClockValue, Rule::ClockValue),
    Row("rate", "sampling rate", Unit::Hz, false, R, D, ADC_GET_RATE, ADC_SET_RATE, &key::kSamplingRate, nullptr,
        Rule::Rate),
    Row("divider", "divider", Unit::None, false, W, D, ADC_GET_RATE, 0, nullptr, nullptr, Rule::Divider, true),
    Row("chan-mask", "channel mask", Unit::None, false, W, X, ADC_GET_CHANMASK, ADC_SET_CHANMASK, &key::kChannelMask,
        nullptr, Rule::ChanMask),
    Row("master", "master mode", Unit::None, false, W, D, ADC_GET_MASTER, ADC_SET_MASTER, &key::kMasterMode, nullptr,
        Rule::Master),
    Row("format", "data format", Unit::None, false, W, D, ADC_GET_FORMAT, ADC_SET_FORMAT, &key::kDataFormat, nullptr,
        Rule::Format),
    Row("clock-inv", "clock inversion", Unit::None, false, O, D, ADC_GET_CLKINV, ADC_SET_CLKINV, &key::kClockInv,
        nullptr, Rule::Flag),
    Row("start-clk-sl", "start-clock select", Unit::None, false, O, D, ADC_GET_STARTCLKSL, ADC_SET_STARTCLKSL,
        &key::kStartClkSl, nullptr, Rule::Flag),
    // The start comparator: what it watches, its inversion and its threshold; the old names stay aliases.
    Row("comparator-source", "start comparator source", Unit::None, false, O, D, ADC_GET_STARTMODE, ADC_SET_STARTMODE,
        &key::kStartSource, nullptr, Rule::ComparatorSource, false, "start-source"),
    Row("comparator-inverting", "start comparator inversion", Unit::None, false, O, D, ADC_GET_STARTMODE,
        ADC_SET_STARTMODE, &key::kStartInverting, &key::kStartBaseInverting, Rule::Flag, false, "start-inverting"),
    Row("comparator-level", "start comparator level", Unit::Volt, false, R, D, ADC_GET_STARTMODE, ADC_SET_STARTMODE,
        &key::kStartLevel, nullptr, Rule::StartLevel, false, "start-level"),
    Row("start-base-source", "start source", Unit::None, false, W, D, ADC_GET_STARTMODE, ADC_SET_STARTMODE,
        &key::kStartBaseSource, nullptr, Rule::StartBaseSource),
    Row("start-mode", "start mode", Unit::None, false, O, D, ADC_GET_STARTMODE, ADC_SET_STARTMODE, &key::kStartMode,
        nullptr, Rule::Flag),
    Row("stop-source", "stop source", Unit::None, false, W, D, ADC_GET_STARTMODE, ADC_SET_STARTMODE, &key::kStopSource,
        nullptr, Rule::StopSource),
    Row("stop-inverting", "stop inversion", Unit::None, false, O, D, ADC_GET_STARTMODE, ADC_SET_STARTMODE,
        &key::kStopInverting, nullptr, Rule::Flag),
    Row("restart", "restart", Unit::None, false, O, D, ADC_GET_STARTMODE, ADC_SET_STARTMODE, &key::kReStart, nullptr,
        Rule::Flag),
    Row("pretrig", "pretrigger enable", Unit::None, false, O, D, ADC_GET_PRETRIGMODE, ADC_SET_PRETRIGMODE,
        &key::kIsPreTriggerMode, nullptr, Rule::Flag),
    Row("pretrig-flag-a", "pretrigger flag A", Unit::None, false, O, D, ADC_GET_PRETRIGMODE, ADC_SET_PRETRIGMODE,
        &key::kIsPreTriggerMode, nullptr, Rule::Flag),
    Row("pretrig-flag-b", "pretrigger flag B", Unit::None, false, O, D, ADC_GET_PRETRIGMODE, ADC_SET_PRETRIGMODE,
        &key::kIsPreTriggerMode, nullptr, Rule::Flag),
    Row("pretrig-size", "pretrigger size (words)", Unit::Words, false, W, D, ADC_GET_PRETRIGMODE, ADC_SET_PRETRIGMODE,
        &key::kPreTriggerSamples, nullptr, Rule::PretrigSize),
    Row("delay-enable", "start-delay counter enable", Unit::None, false, O, D, ADC_GET_DELAYCNT, ADC_SET_DELAYCNT,
        &key::kStartDelayEnable, nullptr, Rule::Flag),
    Row("delay-count", "start-delay count (words)", Unit::Words, false, W, D, ADC_GET_DELAYCNT, ADC_SET_DELAYCNT,
        &key::kStartDelayCounter, nullptr, Rule::Count),
    Row("acq-enable", "acquired-sample counter enable", Unit::None, false, O, D, ADC_GET_ACQCNT, ADC_SET_ACQCNT,
        &key::kAcquiredSampleEnable, nullptr, Rule::Flag),
    Row("acq-count", "acquired-sample count (words)", Unit::Words, false, W, D, ADC_GET_ACQCNT, ADC_SET_ACQCNT,
        &key::kAcquiredSampleCounter, nullptr, Rule::Count),
    Row("skip-enable", "skip-sample counter enable", Unit::None, false, O, D, ADC_GET_SKIPCNT, ADC_SET_SKIPCNT,
        &key::kSkipSampleEnable, nullptr, Rule::Flag),
    Row("skip-count", "skip-sample count (words)", Unit::Words, false, W, D, ADC_GET_SKIPCNT, ADC_SET_SKIPCNT,
        &key::kSkipSampleCounter, nullptr, Rule::Count),
    Row("title-enable", "title enable", Unit::None, false, O, D, ADC_GET_TITLEMODE, ADC_SET_TITLEMODE,
        &key::kTitleEnable, nullptr, Rule::Flag),
    Row("title-size", "title size (words)", Unit::Words, false, W, D, ADC_GET_TITLEMODE, ADC_SET_TITLEMODE,
        &key::kTitleSize, nullptr, Rule::TitleSize),
    Row("title-data", "title data", Unit::None, false, W, X, ADC_GET_TITLEDATA, ADC_SET_TITLEDATA, &key::kTitleData,
        nullptr, Rule::AnyWord),
    Row("ctrl-flag", "board control flag", Unit::None, false, O, D, ADC_GET_CTRLFLAG, ADC_SET_CTRLFLAG, nullptr,
        nullptr, Rule::Flag),
};
} // namespace detail

inline constexpr Rows<Setting> kSettings{detail::kSettings};
inline constexpr Rows<Setting> Settings() { return kSettings; }

inline const Setting *FindSetting(const std::string &name) {
    for (const Setting &s : kSettings) {
        if (name == s.name) return &s;
        for (const char *alias : s.aliases)
            if (alias != nullptr && name == alias) return &s;
    }
    return nullptr;
}

// The text a load applies for the setting's first file key when a section lacks it, or nullptr
// for a setting no file keeps. File counts are samples per channel, not words.
inline const char *DefaultText(const Setting &s) {
    const KeyRead *r = s.fileKeys[0] != nullptr ? EffectiveRead(*s.fileKeys[0]) : nullptr;
    return r != nullptr ? r->def : nullptr;
}

// The gain is a plain ratio (nominal range / input range) on the fixed-range kind.
inline Unit UnitOf(const Setting &s, uint32_t inputKind) {
    return s.rule == Rule::Gain && inputKind == board::kKindFixedRanges ? Unit::None : s.unit;
}

// ---- Domains ---------------------------------------------------------------------------------

// What the domain figures depend on: the submodule description and the board's current state.
struct BoardFacts {
    uint32_t inputKind = board::kKindFixedRanges;
    double minRate = board::kDefaultMinRate;                      // Hz
    double maxRate = board::kDefaultMaxRate;                      // Hz
    double nominalRange = board::kDefaultNominalRangeMv / 1000.0; // V
    double ranges[board::kRangeCount] = {board::kDefaultRangesMv[0] / 1000.0, board::kDefaultRangesMv[1] / 1000.0,
                                         board::kDefaultRangesMv[2] / 1000.0, board::kDefaultRangesMv[3] / 1000.0};
    double clock = 0;                                               // Hz, the current clock
    double channelRange[2] = {0, 0};                                // V, each channel's current input range
    uint32_t comparatorSource = 0;                                  // the current start comparator source
    double thresholdSpan = board::kDefaultThresholdSpanMv / 1000.0; // V
    uint32_t fifoWordBytes = board::kDefaultFifoWordBytes;          // ADC block register 0x105 / 8
    uint32_t master = 0;  // master mode: bit 0 the ADC block, bit 1 the main block
    bool restart = false; // the base module's restart
};

enum class DomainKind : uint8_t { None, Range, Options };
inline const char *DomainKindText(DomainKind k) {
    return k == DomainKind::Range ? "range" : k == DomainKind::Options ? "options" : "none";
}

struct Domain {
    DomainKind kind = DomainKind::None;
    Unit unit = Unit::None;
    double min = 0;
    double max = 0;
    double step = 0;            // 0: no fixed step (see the rule)
    std::vector<double> values; // the discrete values reachable, when there are few
    std::vector<Option> options;
    std::string rule; // in words
};

namespace detail {
inline std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}
inline Domain RangeOf(Unit unit, double min, double max, double step, std::string rule) {
    Domain d;
    d.kind = DomainKind::Range;
    d.unit = unit;
    d.min = min;
    d.max = max;
    d.step = step;
    d.rule = std::move(rule);
    return d;
}
template <size_t N>
Domain OptionsOf(const Option (&options)[N], std::string rule) {
    Domain d;
    d.kind = DomainKind::Options;
    d.options.assign(options, options + N);
    d.rule = std::move(rule);
    return d;
}
inline Domain NoneOf(Unit unit) {
    Domain d;
    d.unit = unit;
    d.rule = "none on this input kind";
    return d;
}
inline Domain MinMaxOf(Unit unit, std::vector<double> values, std::string rule) {
    double lo = values.empty() ? 0 : values[0], hi = lo;
    for (double v : values) {
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    }
    Domain d = RangeOf(unit, lo, hi, 0, std::move(rule));
    d.values = std::move(values);
    return d;
}
constexpr double kMaxWord = 4294967295.0;

inline Domain RangeDomain(const BoardFacts &f) {
    const double v = f.nominalRange;
    switch (f.inputKind) {
    case board::kKindFixedRanges:
        return MinMaxOf(Unit::Volt, std::vector<double>(f.ranges, f.ranges + board::kRangeCount),
                        "one of the fixed ranges: the smallest not below the request, else the largest");
    case board::kKindAmplifier:
        return RangeOf(Unit::Volt, v / std::pow(10.0, board::kAmpMaxGain / 20),
                       v / std::pow(10.0, board::kAmpMinGain / 20), 0,
                       "nominal range " + Number(v) + " V / the gain as a ratio; set through the gain in dB");
    case board::kKindAttenuator:
        return RangeOf(Unit::Volt, v / std::pow(10.0, board::kAttMaxGain / 20),
                       v / std::pow(10.0, board::kAttMinGain / 20), 0,
                       "nominal range " + Number(v) + " V / the gain as a ratio; set through the gain in dB");
    default:
        return MinMaxOf(Unit::Volt, {v}, "the nominal range: no input control on this input kind");
    }
}

inline Domain GainDomain(const BoardFacts &f) {
    switch (f.inputKind) {
    case board::kKindFixedRanges: {
        std::vector<double> ratios;
        for (double r : f.ranges) ratios.push_back(r != 0 ? f.nominalRange / r : 0.0);
        return MinMaxOf(Unit::None, ratios,
                        "a plain ratio: nominal range " + Number(f.nominalRange) + " V / one of the fixed ranges");
    }
    case board::kKindAmplifier:
        return RangeOf(Unit::Decibel, board::kAmpMinGain, board::kAmpMaxGain, 0,
                       Number(board::kAmpMinGain) + " to " + Number(board::kAmpMaxGain) +
                           " dB, quantised by the amplifier DAC (0 dB gives 0.162 dB), clamped");
    case board::kKindAttenuator:
        return RangeOf(Unit::Decibel, board::kAttMinGain, board::kAttMaxGain, board::kAttGainStep,
                       Number(board::kAttMinGain) + " to " + Number(board::kAttMaxGain) +
                           " dB, whole dB steps (truncated toward zero), clamped");
    default:
        return NoneOf(Unit::Decibel);
    }
}

inline Domain BiasDomain(const BoardFacts &f, uint32_t ch) {
    if (f.inputKind != board::kKindFixedRanges) return NoneOf(Unit::Volt);
    const double r = ch < 2 ? f.channelRange[ch] : 0.0;
    return RangeOf(Unit::Volt, board::BiasMin(r), board::BiasMax(r), board::BiasStep(r),
                   "about -2.2 to +2.2 times the channel's input range (" + Number(r) +
                       " V): coarse steps of range/64, fine steps of range/640, plus the calibration offset; "
                       "saturated beyond");
}

inline Domain RateDomain(const BoardFacts &f) {
    std::vector<double> values;
    const auto add = [&](double request) {
        const double rate = f.clock / board::kDividers[board::ChooseDivider(request, f.clock, f.minRate, f.maxRate)];
        for (double v : values)
            if (v == rate) return;
        values.push_back(rate);
    };
    if (f.clock > 0) {
        for (double d : board::kDividers) add(f.clock / d);
        add(f.maxRate);
    }
    Domain d = RangeOf(Unit::Hz, f.minRate, f.maxRate, 0,
                       "the clock divided by 1, 2, 4, 8 or 16, the nearest (no divider below 1 MHz or the minimum)");
    d.values = std::move(values);
    return d;
}

inline Domain StartLevelDomain(const BoardFacts &f) {
    const uint32_t s = f.comparatorSource;
    const double r = s < board::kChannelSources ? f.channelRange[s] : 0.0;
    if (r > 0)
        return RangeOf(Unit::Volt, board::DacMin(r), board::DacMax(r), board::DacStep(r),
                       "within the range of the watched channel (" + Number(r) + " V), 256 steps");
    const double span = f.thresholdSpan;
    return RangeOf(Unit::Volt, board::DacMin(span), board::DacMax(span), board::DacStep(span),
                   "the threshold DAC's +-" + Number(span) + " V, 256 steps (sources 0, 1: volts of the channel)");
}
// Counts go to the board in FIFO words (words x 4 / bytes a FIFO word, 32 bits wide).
inline double CountStep(const BoardFacts &f) { return f.fifoWordBytes > 4 ? f.fifoWordBytes / 4.0 : 1.0; }

inline Domain CountDomain(const BoardFacts &f, const std::string &more) {
    const double step = CountStep(f);
    return RangeOf(Unit::Words, 0, std::floor(kMaxWord / 4 / step) * step, step,
                   "32-bit words, in steps of a FIFO word where that is wider; " + more);
}

inline Domain TitleSizeDomain(const BoardFacts &f) {
    const double words = std::floor(double{FieldMax(adc_reg::kTitleSize)} * f.fifoWordBytes / 4);
    return RangeOf(Unit::Words, 0, words, CountStep(f),
                   "32-bit words: 0, or " + Number(board::kMinTitleWords) + " up to " + Number(words) +
                       " (7 bits of FIFO words); below " + Number(board::kMinTitleWords) + " gives 0");
}

inline Domain StartSourceDomain(const BoardFacts &f) {
    const double all = FieldMax(start_reg::kStartSource);
    if (FieldGet(master_mode::kBase, f.master) == 0)
        return MinMaxOf(Unit::None, {double{start_reg::kFollowSource}},
                        "4 (follow the base module) while the main block is not master; 0 to " + Number(all) +
                            " as master");
    return RangeOf(Unit::None, 0, all, 1, "0 to " + Number(all) + " (5 bits)");
}

inline Domain StopSourceDomain(const BoardFacts &f) {
    const double all = FieldMax(start_reg::kStopSource);
    if (FieldGet(master_mode::kBase, f.master) != 0 && f.restart)
        return MinMaxOf(Unit::None, {double{start_reg::kRestartStopSource}},
                        "12 with the main block master and restart on; else 0 to " + Number(all));
    return RangeOf(Unit::None, 0, all, 1,
                   "0 to " + Number(all) + " (5 bits); 12 with the main block master and restart on");
}
} // namespace detail

// The domain of setting s (of channel ch for a per-channel setting) on the board of `facts`.
inline Domain DomainOf(const Setting &s, const BoardFacts &f, uint32_t ch = 0) {
    using namespace detail;
    const Unit unit = UnitOf(s, f.inputKind);
    const std::string fileCounts = "the settings file keeps samples per channel (words x 4 / bytes a sample / "
                                   "channels)";
    Domain d;
    switch (s.rule) {
    case Rule::InputRange:
        d = RangeDomain(f);
        break;
    case Rule::Gain:
        d = GainDomain(f);
        break;
    case Rule::Bias:
        d = BiasDomain(f, ch);
        break;
    case Rule::GainTuning:
        d = RangeOf(unit, board::DacMin(board::kGainTuningScale), board::DacMax(board::kGainTuningScale),
                    board::DacStep(board::kGainTuningScale),
                    Number(board::DacMin(board::kGainTuningScale)) + " to " +
                        Number(board::DacMax(board::kGainTuningScale)) + " in steps of " +
                        Number(board::DacStep(board::kGainTuningScale)) + ", saturated beyond");
        break;
    case Rule::ClockSource:
        d = OptionsOf(kClockSourceOptions, "none 0x0, gen0 0x1, gen1 0x2 (the submodule's generators), ext 0x81 "
                                           "(external input); other codes give no clock");
        break;
    case Rule::ClockValue:
        d = RangeOf(unit, 0, kMaxWord, 1,
                    "Hz, settable only with clock-source ext, rounded to whole Hz; the generators report their "
                    "fixed frequency");
        break;
    case Rule::Rate:
        d = RateDomain(f);
        break;
    case Rule::Divider:
        d = MinMaxOf(unit, std::vector<double>(board::kDividers, board::kDividers + board::kDividerCount),
                     "1, 2, 4, 8 or 16 (read only: clock / rate)");
        break;
    case Rule::ChanMask:
        d = RangeOf(unit, 0, 0xFFFF, 1, "bits 0-15, one a channel: 0x1, 0x2, 0x3 on this board");
        break;
    case Rule::Master:
        d = RangeOf(unit, 0, 3, 1, "0 to 3 (bit 0: master in the ADC block, bit 1: in the main block)");
        break;
    case Rule::Format:
        d = RangeOf(unit, 0, 255, 1, "0 to 255 (8 bits): 0 for 2 bytes a sample, else bytes a sample");
        break;
    case Rule::Flag:
        d = OptionsOf(kFlagOptions, "0 or 1");
        break;
    case Rule::ComparatorSource:
        d = OptionsOf(kComparatorSourceOptions, "ch0 0, ch1 1 (level in volts of that channel), 2 to 7 the other "
                                                "start inputs (level in volts of the threshold DAC)");
        break;
    case Rule::StartLevel:
        d = StartLevelDomain(f);
        break;
    case Rule::StartBaseSource:
        d = StartSourceDomain(f);
        break;
    case Rule::StopSource:
        d = StopSourceDomain(f);
        break;
    case Rule::PretrigSize:
        d = CountDomain(f, "up to the FIFO's pretrigger depth; 0 gives " + Number(board::kEmptyPretrigGap) +
                               " FIFO words; " + fileCounts);
        d.min = std::ceil(board::kEmptyPretrigGap * f.fifoWordBytes / 4.0 / d.step) * d.step;
        break;
    case Rule::Count:
        d = CountDomain(f, fileCounts + "; counters keep 16 bits of words in the file");
        break;
    case Rule::TitleSize:
        d = TitleSizeDomain(f);
        break;
    case Rule::AnyWord:
        d = RangeOf(unit, 0, kMaxWord, 1, "any 32-bit word");
        break;
    }
    d.unit = unit;
    return d;
}

} // namespace mivex::schema
