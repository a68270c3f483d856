/*
 * Searches a flat list of fixed-size key/value records and turns the value found into a number or
 * a copied text. Both lookups scan from the front and stop at the first matching key; the numeric
 * one also tracks section nesting and hands the value to the number parser. Reads are bounded by
 * the field sizes, so a full field needs no terminator.
 */
#include "side/param_list.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace mivex {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Key fields need not hold a NUL: a key of exactly 32 characters is compared in full.
bool KeyEquals(const char (&field)[32], const char *key) {
    const size_t n = std::strlen(key);
    if (n > sizeof field) return false;
    for (size_t i = 0; i < n; ++i) {
        if (Lower(field[i]) != Lower(key[i])) return false;
    }
    // Without this test the key "ver" would match a field holding "version".
    return n == sizeof field || field[n] == '\0';
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above every base used here, so a byte that is no digit ends the number.
    return 99;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

} // namespace

int32_t ParseNumber(const char *text, size_t size) {
    size_t i = 0;
    while (i < size && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < size && text[i] == '0') {
        // The prefix counts only when a hex digit follows: "0xg" is read as octal and stops at the
        // x, giving 0.
        if (i + 2 < size && (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        } else {
            base = 8;
        }
    }
    // Accumulate the magnitude up to one past the limit of the sign's side, then saturate.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t magnitude = 0;
    for (; i < size; ++i) {
        const int d = DigitValue(text[i]);
        if (d >= base) break;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Clamping in each round keeps the next multiplication far below 64 bits, however many
        // digits follow.
        if (magnitude > limit) magnitude = limit + 1;
    }
    if (magnitude > limit) magnitude = limit;
    // Negating in 64 bits lets a magnitude of 2^31 become the lowest int32_t without overflow.
    if (negative) return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    return static_cast<int32_t>(magnitude);
}

int32_t LookupNumber(const ParamEntry *entries, int32_t count, const char *key) {
    if (entries == nullptr) return -1;
    uint32_t depth = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ParamEntry &e = entries[i];
        if (KeyEquals(e.key, "#begin")) {
            ++depth;
            continue;
        }
        if (depth > 0) {
            if (KeyEquals(e.key, "#end")) --depth;
            continue;
        }
        if (!KeyEquals(e.key, key)) continue;
        if (e.value[0] == '\0') return -1;
        return ParseNumber(e.value, sizeof e.value);
    }
    return -1;
}

void LookupText(const ParamEntry *entries, int32_t count, const char *key, char *out, size_t size) {
    if (size == 0) return;
    std::memset(out, 0, size);
    if (entries == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        const ParamEntry &e = entries[i];
        if (!KeyEquals(e.key, key)) continue;
        const size_t len = strnlen(e.value, sizeof e.value);
        // The memset above supplies the terminator, so at most size - 1 bytes are copied.
        std::memcpy(out, e.value, len < size ? len : size - 1);
        return;
    }
}

} // namespace mivex
