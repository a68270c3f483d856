// The instance-info word of a service: its ADC block in the low half, and the instance flag
// when one of the name's last two characters is '1'.
#pragma once

#include <cstdint>
#include <cstring>

#include "adc/constants.h"
#include "mivex/registers.hpp"
#include "service/service.h"

namespace mivex {

// `name` is NUL-terminated within its field; a name shorter than two characters is its own window.
inline uint32_t InstanceInfoWord(const char (&name)[kServiceNameSize], int32_t adcBlock) {
    constexpr char kMark = '1';
    const size_t len = strnlen(name, kServiceNameSize);
    const bool marked = (len >= 1 && name[len - 1] == kMark) || (len >= 2 && name[len - 2] == kMark);
    const uint32_t info = FieldSet(instance_info::kAdcBlock, 0, static_cast<uint32_t>(adcBlock));
    return FieldSet(instance_info::kInstanceFlag, info, marked ? 1u : 0u);
}

} // namespace mivex
