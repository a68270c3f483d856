#include "adc/ini_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mivex {

namespace {

// A kept comment is the text after the first ';' of the old value, behind three tabs.
constexpr char kCommentFormat[] = "\t\t\t;%s";
constexpr char kAbsent[] = "NONAND";
constexpr uint32_t kOldValueSize = 255;
constexpr uint32_t kCommentSize = 128;
constexpr uint32_t kNewValueSize = 255;

// Integers out of the 32-bit range keep their low 32 bits rather than saturating, so that a
// value written unsigned ("%u") reads back as the same word.
uint32_t ParseWord(const char *text, int base) {
    return static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(text, nullptr, base)));
}

// Writes the number in `format` (a number, then %s for the kept comment); the key is written
// also when its value has not changed.
template <class T>
void WriteWithComment(platform::Profile &ini, const char *section, const char *key, const char *format, T value) {
    char suffix[kCommentSize] = "";
    char old[kOldValueSize];
    ini.GetString(section, key, kAbsent, old, sizeof old);
    const char *semicolon = std::strcmp(old, kAbsent) != 0 ? std::strchr(old, ';') : nullptr;
    if (semicolon != nullptr) std::snprintf(suffix, sizeof suffix, kCommentFormat, semicolon + 1);
    char text[kNewValueSize];
    std::snprintf(text, sizeof text, format, value, suffix);
    ini.WriteString(section, key, text);
}

} // namespace

IniValue ParseIniValue(IniParser parser, const char *text, uint32_t length) {
    IniValue v{0, 0.0, length};
    switch (parser) {
    case IniParser::Atoi:
        v.word = ParseWord(text, 10);
        break;
    case IniParser::Strtol:
        v.word = ParseWord(text, 0);
        break;
    case IniParser::Atof:
        v.real = std::strtod(text, nullptr);
        break;
    }
    return v;
}

// The channel's number takes the place of the key's %d.
const char *FormatIniKey(char (&out)[kIniValueSize], const IniKeyName &key, uint32_t channel) {
    if (key.mark == IniKeyName::kNoMark) return key.text;
    char *const last = out + sizeof out - 1;
    const size_t prefix = std::min(key.mark, sizeof out - 1);
    std::memcpy(out, key.text, prefix);
    const std::to_chars_result number = std::to_chars(out + prefix, last, channel);
    char *at = number.ec == std::errc() ? number.ptr : out + prefix;
    for (const char *rest = key.text + key.mark + sizeof IniKeyName::kMark - 1; *rest != '\0' && at < last; ++rest)
        *at++ = *rest;
    *at = '\0';
    return out;
}

void WriteIniInt(platform::Profile &ini, const char *section, const char *key, uint32_t value, uint32_t radix) {
    WriteWithComment(ini, section, key, radix == 16 ? "0x%X%s" : "%u%s", value);
}

void WriteIniDouble(platform::Profile &ini, const char *section, const char *key, uint32_t precision, double value) {
    WriteWithComment(ini, section, key, precision == 4 ? "%.4f%s" : "%.2f%s", value);
}

void WriteIniNumber(platform::Profile &ini, const char *section, const char *key, IniFormat format,
                    const IniNumber &number) {
    switch (format) {
    case IniFormat::Decimal:
        WriteIniInt(ini, section, key, number.word, 10);
        break;
    case IniFormat::Hex:
        WriteIniInt(ini, section, key, number.word, 16);
        break;
    case IniFormat::TwoDecimals:
        WriteIniDouble(ini, section, key, 2, number.real);
        break;
    case IniFormat::FourDecimals:
        WriteIniDouble(ini, section, key, 4, number.real);
        break;
    }
}

} // namespace mivex
