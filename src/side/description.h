// The submodule description: identity, base environment and ADC description, merged from the
// built-in defaults, the ID data and the host's parameter list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mivex/board_constants.hpp"
#include "side/id_data.h"
#include "side/param_list.h"

namespace mivex {

struct BaseEnvironment {
    uint32_t refGen1 = 60000000;
    uint32_t refGen2 = 50000000;
    uint32_t sysRefGen = 66666667;
    uint32_t extClk = 30000000;
    uint32_t refPvs = board::kDefaultThresholdSpanMv;
};

struct AdcDescription {
    char dlgName[64] = "adcmivexsrvdlg";
    uint32_t extClk = 100000000;
    uint32_t adcCount = 2;
    uint32_t subType = 0;
    uint32_t refGen0 = 400000000;
    uint32_t refGen1 = 300000000;
    uint32_t ranges[board::kRangeCount] = {board::kDefaultRangesMv[0], board::kDefaultRangesMv[1],
                                           board::kDefaultRangesMv[2], board::kDefaultRangesMv[3]}; // mV
    uint32_t bits = 14;
    uint32_t encoding = 1;
    uint32_t minRate = board::kDefaultMinRate;
    uint32_t maxRate = board::kDefaultMaxRate;
    uint32_t inpRange = board::kDefaultNominalRangeMv; // mV
    uint32_t fifoSize = 65536;
    uint32_t version = 16;
    int16_t rangeCal[kCalEntries];
    int16_t biasCal[kCalEntries];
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
    int16_t rangeCal[kCalEntries];
    int16_t biasCal[kCalEntries];
    int32_t bits, encoding, minRate, maxRate, inpRange, fifoSize, version;
};

// The identity version before an identity record supplies one.
constexpr uint32_t kDefaultIdentityVersion = 16;

BaseParams ReadBaseParams(const ParamEntry *entries, int32_t count);
SubmoduleParams ReadSubmoduleParams(const ParamEntry *entries, int32_t count);

// False when the ID data and the configured "pid" name two different serial numbers; a "pid"
// of -1 or 0, or an ID data without a serial number, passes.
bool SerialMatches(int32_t serial, const BaseParams *params);

// "type=0x%X\nversion=0x%X\npid=0x%X\n", cut to size-1 characters.
void FormatIdentity(char *out, size_t size, uint32_t type, uint32_t version, int32_t serial);

// Defaults, then the base-clock record, then the list's values other than -1.
BaseEnvironment MergeBaseEnvironment(const IdBaseClocks &clocks, const BaseParams *params);

// Defaults, then the ID data's records, then the list's values other than -1, in the order in
// which each source may override the last.
AdcDescription MergeAdcDescription(const IdDescriptionScan &scan, const SubmoduleParams *params);

} // namespace mivex
