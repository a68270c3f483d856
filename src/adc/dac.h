// The eight-bit DAC encoding shared by the bias, gain-tuning and threshold DACs, and the
// conversions between 32-bit words and FIFO words.
#pragma once

#include <cmath>
#include <cstdint>

namespace mivex {

struct DacCode {
    uint8_t code;
    double achieved; // the value that takes effect
};

inline double DecodeDacValue(uint8_t code, double fullScale) { return (code * 0.0078125 - 1.0) * fullScale; }

// x with full scale S > 0: code floor((x/S + 1) * 128 + 0.5), saturated to 0..255.
inline DacCode EncodeDac(double x, double fullScale) {
    uint32_t code;
    if (std::fabs(x) > fullScale || std::isnan(x)) {
        code = x > 0 ? 255u : 0u;
    } else {
        const double c = std::floor((x / fullScale + 1.0) * 128.0 + 0.5);
        // A full scale of 0 makes c not a number; it must not reach the integer conversion.
        code = c > 255.0 ? 255u : (c >= 0.0 ? static_cast<uint32_t>(c) : 0u);
    }
    return DacCode{static_cast<uint8_t>(code), DecodeDacValue(static_cast<uint8_t>(code), fullScale)};
}

// Bytes per FIFO word from the width register (bits); 0 for a width below 8.
constexpr uint32_t BytesPerFifoWord(uint32_t widthRegister) { return widthRegister >> 3; }

// 32-bit words to FIFO words: (n*4) / B, modulo 2^32. A board reporting no width gives 0.
constexpr uint32_t WordsToFifo(uint32_t words, uint32_t bytesPerFifoWord) {
    return bytesPerFifoWord == 0 ? 0u : static_cast<uint32_t>(words * 4u) / bytesPerFifoWord;
}

// FIFO words to 32-bit words: (w*B) >> 2, modulo 2^32.
constexpr uint32_t FifoToWords(uint32_t fifoWords, uint32_t bytesPerFifoWord) {
    return static_cast<uint32_t>(fifoWords * bytesPerFifoWord) >> 2;
}

} // namespace mivex
