// Register fields as data: a field is (lowest bit, width); operations name fields, never masks.
#pragma once

#include <cstdint>

namespace mivex {

struct RegField {
    uint8_t shift;
    uint8_t width;
    constexpr uint32_t Mask() const { return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift; }
};

constexpr RegField Bit(uint8_t bit) { return RegField{bit, 1}; }
constexpr RegField Bits(uint8_t high, uint8_t low) { return RegField{low, static_cast<uint8_t>(high - low + 1)}; }
constexpr RegField kWholeRegister{0, 32};

constexpr uint32_t FieldGet(RegField f, uint32_t reg) { return (reg & f.Mask()) >> f.shift; }

// reg with field f replaced by the low bits of value; bits outside the field are kept.
constexpr uint32_t FieldSet(RegField f, uint32_t reg, uint32_t value) {
    return (reg & ~f.Mask()) | ((value << f.shift) & f.Mask());
}

static_assert(Bits(11, 8).Mask() == 0xF00u);
static_assert(FieldSet(Bits(15, 0), 0xABCD0000u, 0x12345u) == 0xABCD2345u);
static_assert(FieldGet(Bit(4), 0x10u) == 1u);

} // namespace mivex
