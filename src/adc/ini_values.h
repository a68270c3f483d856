// Settings-file values: the key tables of the readers and writers, the number parsers, and the
// value writers that keep a comment following a key's current value.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "adc/constants.h"
#include "mivex/abi.h"
#include "platform/profile.h"

namespace mivex {

class CAdcSrv;
class CModule;

// What one pass over a section works on, and the state its rows hand on to later rows.
struct SettingsPass {
    CAdcSrv &srv;
    CModule *m;
    platform::Profile &ini;
    const char *section;
    uint32_t channel = 0;
    uint32_t mask = 0;   // channel mask
    uint32_t format = 0; // data format
    uint32_t source = 0; // clock source
    double clock = 0.0;  // its frequency
    double rate = 0.0;   // the sampling rate
    AdcStartMode start{};
    AdcPretrigMode pretrig{};
    AdcCounter counter{};
    AdcTitleMode title{};
};

// Sample counts in the file are samples per channel; the operations count 32-bit words. A
// sample takes `format` bytes (2 when it is 0); the channels are the set bits 0-15 of the mask.
inline uint32_t BytesPerSample(uint32_t format) { return format != 0 ? format : 2; }
inline uint32_t ChannelCount(uint32_t mask) { return static_cast<uint32_t>(std::bitset<16>(mask).count()); }
inline uint32_t SamplesToWords(uint32_t samples, uint32_t mask, uint32_t format) {
    return (samples * ChannelCount(mask) * BytesPerSample(format)) >> 2;
}
// With no channel set the words are written unscaled by channels: reading them back gives 0
// words whatever the count, and the conversion never divides by zero.
inline uint32_t WordsToSamples(uint32_t words, uint32_t mask, uint32_t format) {
    const uint32_t channels = ChannelCount(mask);
    return words * 4 / BytesPerSample(format) / (channels != 0 ? channels : 1);
}

// "IsPreTriggerMode": 0 off, 1 on, 2 with flag B, 3 with flag A.
inline AdcPretrigMode PretrigFromMode(uint32_t mode) {
    return AdcPretrigMode{mode != 0 ? 1 : 0, mode == 3 ? 1 : 0, mode == 2 ? 1 : 0, 0};
}
inline uint32_t ModeFromPretrig(const AdcPretrigMode &p) {
    if (p.enable == 0) return 0;
    if (p.flagA == 0) return p.flagB == 0 ? 1 : 2;
    return p.flagB == 0 ? 3 : 0;
}

// Value and key texts are formed in buffers of this size (at most 127 characters).
constexpr uint32_t kIniValueSize = 128;

enum class IniParser {
    Atoi,   // decimal integer
    Strtol, // integer with a 0x (hexadecimal) or 0 (octal) prefix
    Atof,   // decimal floating-point number
};

// One value as read: the parsed number and how many characters the reader copied.
struct IniValue {
    uint32_t word; // Atoi and Strtol: the integer's low 32 bits
    double real;   // Atof
    uint32_t length;
};

// The number as the parser's library function reads it.
IniValue ParseIniValue(IniParser parser, const char *text, uint32_t length);

void WriteIniInt(platform::Profile &ini, const char *section, const char *key, uint32_t value, uint32_t radix);
void WriteIniDouble(platform::Profile &ini, const char *section, const char *key, uint32_t precision, double value);

// A key as a table spells it, with the place of its %d (the channel's number in per-channel
// tables) found when the table is built rather than on every use.
struct IniKeyName {
    static constexpr char kMark[] = "%d";
    static constexpr size_t kNoMark = ~size_t{0};
    // Converts from a string literal, so that the tables stay plain lists.
    constexpr IniKeyName(const char *name) : text(name), mark(MarkOf(name)) {}
    const char *text;
    size_t mark; // offset of the %d, or kNoMark

private:
    static constexpr size_t MarkOf(const char *name) {
        for (size_t i = 0; name[i] != '\0'; ++i) {
            if (name[i] == kMark[0] && name[i + 1] == kMark[1]) return i;
        }
        return kNoMark;
    }
};

// A reading row: the key, its parser, the default applied when the key is absent, and what the
// value feeds.
template <class Pass>
struct IniReadKey {
    IniKeyName key;
    IniParser parser;
    const char *def;
    void (*apply)(Pass &pass, const IniValue &value);
};

enum class IniFormat { Decimal, Hex, TwoDecimals, FourDecimals };

struct IniNumber {
    uint32_t word;
    double real;
};

// Row results: the number to write, and true for "write it".
inline bool IniWord(IniNumber *out, uint32_t value) {
    out->word = value;
    return true;
}
inline bool IniWord(IniNumber *out, int32_t value) { return IniWord(out, static_cast<uint32_t>(value)); }
inline bool IniReal(IniNumber *out, double value) {
    out->real = value;
    return true;
}

// A writing row: the key, its format, and the value; `value` returns false when the key is
// not written this time (it may still gather state that later rows use).
template <class Pass>
struct IniWriteKey {
    IniKeyName key;
    IniFormat format;
    bool (*value)(Pass &pass, IniNumber *out);
};

// The key of a row for a channel: formed in `out`, or the key's own text when it has no %d.
const char *FormatIniKey(char (&out)[kIniValueSize], const IniKeyName &key, uint32_t channel);

// Runs the rows in order; `pass` carries `ini`, `section` and `channel`.
template <class Pass, size_t N>
void RunIniKeys(Pass &pass, const IniReadKey<Pass> (&rows)[N]) {
    for (const IniReadKey<Pass> &row : rows) {
        char formed[kIniValueSize];
        char text[kIniValueSize];
        const char *key = FormatIniKey(formed, row.key, pass.channel);
        const uint32_t length = pass.ini.GetString(pass.section, key, row.def, text, sizeof text);
        row.apply(pass, ParseIniValue(row.parser, text, length));
    }
}

void WriteIniNumber(platform::Profile &ini, const char *section, const char *key, IniFormat format,
                    const IniNumber &number);

template <class Pass, size_t N>
void RunIniKeys(Pass &pass, const IniWriteKey<Pass> (&rows)[N]) {
    for (const IniWriteKey<Pass> &row : rows) {
        IniNumber number{0, 0.0};
        if (!row.value(pass, &number)) continue;
        char formed[kIniValueSize];
        WriteIniNumber(pass.ini, pass.section, FormatIniKey(formed, row.key, pass.channel), row.format, number);
    }
}

// A section's pass: the head rows, the channel rows for each channel in turn, the tail rows.
template <class Pass, class Head, class Channel, class Tail>
void RunIniSection(Pass &pass, const Head &head, const Channel &channel, const Tail &tail) {
    RunIniKeys(pass, head);
    for (pass.channel = 0; pass.channel < kChannels; ++pass.channel) RunIniKeys(pass, channel);
    pass.channel = 0;
    RunIniKeys(pass, tail);
}

} // namespace mivex
