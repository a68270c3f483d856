#include "adc/ini_values.h"

#include <algorithm>
#include <charconv>
#include <clocale>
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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0x" and up to eight hexadecimal digits, as the writers store masks, read as strtoll reads
// them with base 0. Longer ones are left to strtoll.
bool ParseShortHex(const char *text, uint32_t *out) {
    constexpr int kMaxDigits = 8;
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    uint32_t v = 0;
    int n = 0;
    for (int d; n < kMaxDigits && (d = HexDigit(text[2 + n])) >= 0; ++n) v = v << 4 | static_cast<uint32_t>(d);
    if (n == 0 || HexDigit(text[2 + n]) >= 0) return false;
    *out = v;
    return true;
}

// Most values are short unsigned decimals, read here as strtoll reads them. Signs, blanks,
// longer numbers and, with base 0, the octal and hexadecimal prefixes are left to strtoll.
bool ParseShortDecimal(const char *text, int base, uint32_t *out) {
    constexpr int kMaxDigits = 9; // stays below 2^32
    uint32_t v = 0;
    int n = 0;
    for (; n < kMaxDigits && IsDigit(text[n]); ++n) v = v * 10 + static_cast<uint32_t>(text[n] - '0');
    if (n == 0 || IsDigit(text[n])) return false;
    if (base == 0 && text[0] == '0' && (n > 1 || text[1] == 'x' || text[1] == 'X')) return false;
    *out = v;
    return true;
}

// Decimals "[-]digits[.digits]" whose value a double holds exactly, as the writers store them
// ("0.50", "100000000.00"), are read here: strtod gives exactly that value too. The others
// (exponents, hexadecimal, blanks, longer or inexact ones) are left to strtod.
bool ParseExactDecimal(const char *text, double *out) {
    constexpr int kMaxDigits = 18; // the digits stay below 2^63
    constexpr uint64_t kExact = uint64_t{1} << 53;
    const bool negative = *text == '-';
    const char *at = negative ? text + 1 : text;
    if (!IsDigit(at[0]) || (at[0] == '0' && (at[1] == 'x' || at[1] == 'X'))) return false;
    uint64_t digits = 0;
    int count = 0;
    int scale = 0;
    for (; IsDigit(*at); ++at) {
        if (++count > kMaxDigits) return false;
        digits = digits * 10 + static_cast<uint64_t>(*at - '0');
    }
    if (*at == '.') {
        if (!IsDigit(*++at)) return false;
        for (; IsDigit(*at); ++at, ++scale) {
            if (++count > kMaxDigits) return false;
            digits = digits * 10 + static_cast<uint64_t>(*at - '0');
        }
    }
    if (*at == '.' || *at == 'e' || *at == 'E') return false;
    // digits / 10^scale = (digits / 5^scale) / 2^scale: exact when 5^scale divides the digits.
    uint64_t fives = 1;
    for (int i = 0; i < scale; ++i) fives *= 5;
    uint64_t halves = 0; // the value times 2^scale
    if (digits <= UINT32_MAX && fives <= UINT32_MAX) {
        // The usual case, in one 32-bit division instead of a 64-bit library call.
        const uint32_t d = static_cast<uint32_t>(digits), f = static_cast<uint32_t>(fives);
        if (d % f != 0) return false;
        halves = d / f;
    } else {
        if (digits % fives != 0) return false;
        halves = digits / fives;
    }
    if (halves >= kExact) return false;
    const double value = static_cast<double>(halves) / static_cast<double>(uint64_t{1} << scale);
    *out = negative ? -value : value;
    return true;
}

// Integers out of the 32-bit range keep their low 32 bits rather than saturating, so that a
// value written unsigned ("%u") reads back as the same word.
uint32_t ParseWord(const char *text, int base) {
    uint32_t word = 0;
    if (ParseShortDecimal(text, base, &word) || (base == 0 && ParseShortHex(text, &word))) return word;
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

// strtod reads the decimal point of the locale that localeconv reports.
bool DecimalPointIsDot() {
    const char *point = std::localeconv()->decimal_point;
    return point[0] == '.' && point[1] == '\0';
}

IniValue ParseIniValue(IniParser parser, const char *text, uint32_t length, bool pointIsDot) {
    IniValue v{0, 0.0, length};
    switch (parser) {
    case IniParser::Atoi:
        v.word = ParseWord(text, 10);
        break;
    case IniParser::Strtol:
        v.word = ParseWord(text, 0);
        break;
    case IniParser::Atof:
        if (!pointIsDot || !ParseExactDecimal(text, &v.real)) v.real = std::strtod(text, nullptr);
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
