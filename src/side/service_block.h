// The service parameter block built from the submodule description at binding.
#pragma once

#include <cstdint>

#include "adc/param_block.h"
#include "side/description.h"

namespace mivex {

// Gain values of the two channels in a new block, dB.
constexpr double kInitialGain[2] = {3.0, -3.0};

// Code type of the block from the description's encoding.
uint8_t CodeTypeOf(uint32_t encoding);

// A block with every field the description sources; all other bytes zero.
SrvParamBlock BuildParamBlock(const BaseEnvironment &env, const AdcDescription &desc);

} // namespace mivex
