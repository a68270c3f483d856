// The submodule description: identity, base environment and ADC description, merged from the
// built-in defaults, the ID data and the host's parameter list.
#pragma once

#include <cstdint>

#include "mivex/abi.h"

namespace mivex {

struct BaseEnvironment {
    uint32_t refGen1 = 60000000;
    uint32_t refGen2 = 50000000;
    uint32_t sysRefGen = 66666667;
    uint32_t extClk = 30000000;
    uint32_t refPvs = 2500;
};

struct AdcDescription {
    char dlgName[64] = "adcmivexsrvdlg";
    uint32_t extClk = 100000000;
    uint32_t adcCount = 2;
    uint32_t subType = 0;
    uint32_t refGen0 = 400000000;
    uint32_t refGen1 = 300000000;
    uint32_t ranges[4] = {10000, 2000, 500, 100}; // mV
    uint32_t bits = 14;
    uint32_t encoding = 1;
    uint32_t minRate = 1000000;
    uint32_t maxRate = 400000000;
    uint32_t inpRange = 500; // mV
    uint32_t fifoSize = 65536;
    uint32_t version = 16;
    int16_t rangeCal[32];
    int16_t biasCal[32];
    AdcDescription();
};

// Base-environment parameter record: eight values looked up in the parameter list.
struct BaseParams {
    int32_t pid, wyn, ver, refGen1, refGen2, sysRefGen, extClk, refPvs;
};

// Submodule parameter record. -1 (0xFFFF in table entries) means: keeps its value.
struct SubmoduleParams {
    char dlgType[64];
    int32_t adcCount, subType, refGen0, refGen1;
    int32_t ranges[4];
    int16_t rangeCal[32];
    int16_t biasCal[32];
    int32_t bits, encoding, minRate, maxRate, inpRange, fifoSize, version;
};

} // namespace mivex
