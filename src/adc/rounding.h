// The rules that turn a double into an unsigned 32-bit word. They differ in what a value
// outside the word's range becomes, so each has a name of its own.
#pragma once

#include <cmath>
#include <cstdint>

namespace mivex {

// Truncation toward zero to 64 bits, low 32 bits kept; NaN and values outside 64 bits give 0.
inline uint32_t TruncToU32(double x) {
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    const uint64_t wide =
        (x >= -kLimit && x < kLimit) ? static_cast<uint64_t>(static_cast<int64_t>(x)) : 0x8000000000000000ull;
    return static_cast<uint32_t>(wide);
}

// floor(x + 0.5), then TruncToU32.
inline uint32_t RoundTruncToU32(double x) { return TruncToU32(std::floor(x + 0.5)); }

// floor(x + 0.5) modulo 2^32 (-1 gives 0xFFFFFFFF); NaN and infinities give 0.
inline uint32_t RoundWrapToU32(double x) {
    constexpr double kWords = 4294967296.0;
    const double r = std::floor(x + 0.5);
    if (r >= 0 && r < kWords) return static_cast<uint32_t>(r);
    if (!std::isfinite(r)) return 0;
    const double wrapped = std::fmod(r, kWords);
    return static_cast<uint32_t>(static_cast<int64_t>(wrapped < 0 ? wrapped + kWords : wrapped));
}

// floor(x + 0.5) held to 0..0xFFFFFFFF; NaN gives 0.
inline uint32_t RoundSaturateToU32(double x) {
    const double r = std::floor(x + 0.5);
    if (!(r > 0.0)) return 0;
    if (r >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(r);
}

// floor(x + 0.5) into *word when it lies in 0..0xFFFFFFFF; false, *word untouched, otherwise.
inline bool RoundToU32InRange(double x, uint32_t *word) {
    const double r = std::floor(x + 0.5);
    if (!(r >= 0 && r <= 4294967295.0)) return false;
    *word = static_cast<uint32_t>(r);
    return true;
}

} // namespace mivex
