// Names of the registers and fields of the ADC block and the main block, for showing the
// register accesses of a trace.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mivexctl {

// One access through the base module's entry function, with the value written or read back.
struct RegisterAccess {
    uint32_t cmd; // REGCMD_...
    uint32_t block;
    uint32_t reg;
    uint32_t value;
};

// Which blocks are the main block and the ADC block, as the IDs read from them say.
struct BlockRoles {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t main = kNone;
    uint32_t adc = kNone;
    void Saw(uint32_t block, uint32_t id);
};

struct DecodedAccess {
    std::string command; // "read", "write", "status", "direct"
    uint32_t blockIndex = 0;
    std::string block; // "adc[1]", "main[0]", "block[5]"
    uint32_t reg = 0;
    std::string name; // register name, or empty when unknown
    uint32_t value = 0;
    std::vector<std::pair<std::string, uint32_t>> fields;
};

DecodedAccess DecodeAccess(const RegisterAccess &a, const BlockRoles &roles);
// One line: "write  adc[1]    0x013 CLOCK   0x00000001 SOURCE=1 INV=0".
std::string FormatAccess(const DecodedAccess &d);

} // namespace mivexctl
