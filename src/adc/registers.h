// Register map of the ADC block and the main block as the generic operations use them.
#pragma once

#include "adc/register_field.h"

namespace mivex {

namespace main_reg {
constexpr uint32_t kControl = 0;
constexpr RegField kMaster = Bit(4);
constexpr RegField kEnable = Bit(5);
constexpr uint32_t kClockSource = 3;
constexpr uint32_t kDivider = 4;
constexpr uint32_t kStart = 5;
constexpr uint32_t kDacLoad = 14;
constexpr RegField kDacCode = Bits(7, 0);
constexpr RegField kDacNumber = Bits(11, 8);
} // namespace main_reg

namespace adc_reg {
constexpr uint32_t kId = 0x100;
} // namespace adc_reg

} // namespace mivex
