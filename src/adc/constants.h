// Counts, units and result words of the ADC service that are not register fields (those are in
// mivex/registers.hpp).
#pragma once

#include <cstdint>

#include "mivex/board_constants.hpp"
#include "mivex/registers.hpp"

namespace mivex {

// Input channels of the submodule; per-channel fields and parameter-block entries exist for these.
constexpr uint32_t kChannels = 2;
// Sample counters: 0 start delay, 1 acquired samples, 2 skipped samples.
constexpr uint32_t kCounters = 3;

using board::kGainTuningScale;

// The parameter block keeps ranges and reference levels in millivolts; operations take volts.
constexpr double MillivoltsToVolts(double mv) { return mv / 1000.0; }

// The result word of GetInstanceInfo.
namespace instance_info {
constexpr Field kAdcBlock = Bits(15, 0);
constexpr Field kInstanceFlag = Bit(16);
} // namespace instance_info

} // namespace mivex
