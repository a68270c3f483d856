// Names of the registers and fields of the ADC block and the main block, for showing the
// simulated board's access log.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim_board.h"

namespace mivexctl {

struct DecodedAccess {
    std::string command; // "read", "write", "status", "direct"
    uint32_t blockIndex = 0;
    std::string block; // "adc[1]", "main[0]", "block[5]"
    uint32_t reg = 0;
    std::string name; // register name, or empty when unknown
    uint32_t value = 0;
    std::vector<std::pair<std::string, uint32_t>> fields;
};

DecodedAccess DecodeAccess(const SimAccess &a, uint32_t mainBlock, uint32_t adcBlock);
// One line: "write  adc[1]   19 CLOCK         0x00000081  SOURCE=0x81 INV=0".
std::string FormatAccess(const DecodedAccess &d);

} // namespace mivexctl
