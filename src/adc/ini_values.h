// Settings-file values: the key tables of the readers and writers, the number parsers, and the
// value writers that keep a comment following a key's current value.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "adc/constants.h"
#include "mivex/abi.h"
#include "mivex/settings_schema.hpp"
#include "platform/profile.h"

namespace mivex {

class CAdcSrv;
class CModule;

// What one pass over a section works on, and what its rows hand on to later rows.
struct SettingsPass {
    CAdcSrv &srv;
    CModule *m;
    platform::Profile &ini;
    const char *section;
    uint32_t channel = 0;
    uint32_t mask = 0;   // channel mask, for the sample counts of the tail
    uint32_t format = 0; // data format, for the sample counts of the tail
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

// Keys, parsers, write formats and defaults are those of the settings schema.
using IniParser = schema::Parser;
using IniFormat = schema::Format;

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

// A key as the schema spells it, with the place of its %d (the channel's number in per-channel
// parts), found when the tables are built rather than on every use.
struct IniKeyName {
    static constexpr char kMark[] = "%d";
    static constexpr size_t kNoMark = ~size_t{0};
    constexpr IniKeyName() : text(""), mark(kNoMark) {}
    constexpr explicit IniKeyName(const char *name) : text(name), mark(MarkOf(name)) {}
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

// The key of a row for a channel: formed in `out`, or the key's own text when it has no %d.
const char *FormatIniKey(char (&out)[kIniValueSize], const IniKeyName &key, uint32_t channel);

// The keys of one row: a row holds the keys whose values are applied (or gathered) together, so
// that a key that depends on the one before it shares its row.
constexpr size_t kMaxRowKeys = 9;
struct IniKeys {
    const schema::FileKey *key[kMaxRowKeys] = {};
    IniKeyName name[kMaxRowKeys] = {};
    size_t count = 0;
    constexpr IniKeys(std::initializer_list<const schema::FileKey *> keys) {
        for (const schema::FileKey *k : keys) {
            key[count] = k;
            name[count++] = IniKeyName(k->name);
        }
    }
};

// A reading row: its keys, and what their values (one a key, in the row's order) feed. The
// parsers and the defaults taken for absent keys are the schema's reads of the pass.
template <class Pass>
struct IniReadRow {
    IniKeys keys;
    void (*apply)(Pass &pass, const IniValue *values);
};

struct IniNumber {
    uint32_t word = 0;
    double real = 0.0;
    bool write = false; // a row may leave a key unwritten this time
};

// Row results: the number to write.
inline void IniWord(IniNumber *out, uint32_t value) {
    out->word = value;
    out->write = true;
}
inline void IniWord(IniNumber *out, int32_t value) { IniWord(out, static_cast<uint32_t>(value)); }
inline void IniReal(IniNumber *out, double value) {
    out->real = value;
    out->write = true;
}

// A writing row: its keys, and the values it gathers for them (one a key, in the row's order);
// the formats are the schema's.
template <class Pass>
struct IniWriteRow {
    IniKeys keys;
    void (*value)(Pass &pass, IniNumber *out);
};

// True when the rows name exactly the schema's keys of that part, in its order: the tables are
// checked against the schema when they are compiled.
template <class Row, size_t N, class Schema>
constexpr bool SameKeys(const Row (&rows)[N], const schema::Rows<Schema> &part) {
    size_t at = 0;
    for (const Row &row : rows) {
        for (size_t i = 0; i < row.keys.count; ++i, ++at)
            if (at >= part.size || row.keys.key[i] != part[at].key) return false;
    }
    return at == part.size;
}

template <class Head, class Channel, class Tail, class Schema>
constexpr bool SamePass(const Head &head, const Channel &channel, const Tail &tail,
                        const schema::PassKeys<Schema> &keys) {
    return SameKeys(head, keys.head) && SameKeys(channel, keys.channel) && SameKeys(tail, keys.tail);
}

// Runs the rows in order beside the schema's reads of the same part.
template <class Pass, size_t N>
void RunIniRows(Pass &pass, const IniReadRow<Pass> (&rows)[N], const schema::Rows<schema::KeyRead> &reads) {
    const schema::KeyRead *read = reads.begin();
    for (const IniReadRow<Pass> &row : rows) {
        IniValue values[kMaxRowKeys];
        for (size_t i = 0; i < row.keys.count; ++i, ++read) {
            char formed[kIniValueSize];
            char text[kIniValueSize];
            const char *key = FormatIniKey(formed, row.keys.name[i], pass.channel);
            const uint32_t length = pass.ini.GetString(pass.section, key, read->def, text, sizeof text);
            values[i] = ParseIniValue(read->key->parser, text, length);
        }
        row.apply(pass, values);
    }
}

void WriteIniNumber(platform::Profile &ini, const char *section, const char *key, IniFormat format,
                    const IniNumber &number);

template <class Pass, size_t N>
void RunIniRows(Pass &pass, const IniWriteRow<Pass> (&rows)[N], const schema::Rows<schema::KeyWrite> &writes) {
    const schema::KeyWrite *write = writes.begin();
    for (const IniWriteRow<Pass> &row : rows) {
        IniNumber numbers[kMaxRowKeys];
        row.value(pass, numbers);
        for (size_t i = 0; i < row.keys.count; ++i, ++write) {
            if (!numbers[i].write) continue;
            char formed[kIniValueSize];
            const char *key = FormatIniKey(formed, row.keys.name[i], pass.channel);
            WriteIniNumber(pass.ini, pass.section, key, write->key->format, numbers[i]);
        }
    }
}

// A section's pass: the head rows, the channel rows for each channel in turn, the tail rows,
// each part beside the schema's keys of that part.
template <class Pass, class Head, class Channel, class Tail, class Schema>
void RunIniSection(Pass &pass, const Head &head, const Channel &channel, const Tail &tail,
                   const schema::PassKeys<Schema> &keys) {
    RunIniRows(pass, head, keys.head);
    for (pass.channel = 0; pass.channel < kChannels; ++pass.channel) RunIniRows(pass, channel, keys.channel);
    pass.channel = 0;
    RunIniRows(pass, tail, keys.tail);
}

} // namespace mivex
