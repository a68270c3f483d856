// The simulated stand the tests and benchmarks build on: a simulated base module laid out as the
// generic service expects it, and serial numbers that never meet across tests.
#pragma once

#include <cstdint>

#include "adc/param_block.h"
#include "sim_board.h"

namespace mivex::test {

// Blocks of a NewBoard: the generic service takes block 0 as its ADC block and finds the main
// block by its ID.
constexpr uint32_t kAdc = 0;
constexpr uint32_t kMain = 1;
constexpr uint32_t kAdcBlockId = 0x5D;
constexpr uint32_t kMainBlockId = 1;
constexpr int32_t kServiceNumber = 3;

// A serial number of its own for every stand, so that shared blocks never meet across tests.
int32_t FreshSerial();

// A simulated board: the ADC block with a 32-bit FIFO of 8192 words, then the main block.
SimBoard *NewBoard(uint32_t serial);

// The parameter block of known values that every stand starts from, for an input of this kind.
SrvParamBlock StandParams(uint32_t subType = 0);

} // namespace mivex::test
