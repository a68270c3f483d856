// The service parameter block at offset 0 of each service's shared block. Other processes with
// their own copy of the library read the same bytes: every offset is binding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivex {

#pragma pack(push, 1)
struct SrvParamBlock {
    char DlgName[64];    // property-page library name
    uint8_t Initialised; // the first Capture has reset the ADC's registers
    uint8_t Unused65[3];
    uint32_t RefGen1;         // base clock source 1, Hz
    uint32_t RefGen2;         // base clock source 2, Hz
    uint32_t SysRefGen;       // base system generator (generic clock source 0), Hz
    uint32_t BaseExtClk;      // base external clock, Hz
    uint32_t RefPvs;          // start threshold full scale, mV
    uint8_t Bits;             // resolution
    uint8_t CodeType;         // from the description's encoding
    uint32_t MinRate;         // Hz
    uint32_t MaxRate;         // Hz
    uint16_t InpRange;        // nominal input range, mV
    uint32_t FifoSize;        // bytes
    uint8_t AdcCount;         // channel count
    uint8_t BoardTuneCode[2]; // board: gain-tuning DAC code per channel
    uint8_t BiasCode[2];      // generic bias code; board: coarse bias or amplifier code
    uint8_t FineCode[2];      // generic gain-tuning code; board: fine bias code
    uint8_t ThresholdCode;    // board: start threshold DAC code
    uint8_t Unused112;
    uint32_t AdcRefGen0;    // submodule generator 0, Hz
    uint32_t AdcRefGen1;    // submodule generator 1, Hz
    uint32_t ExtClk;        // submodule external clock, Hz
    double BiasAchieved[2]; // board: V
    double StartLevel;      // board: start level achieved
    double Gain[2];         // board: dB (3.0 and -3.0 at creation)
    double GainTuning[2];   // board: value achieved
    uint32_t Version;       // 32 or more inverts the board's bias sign
    uint32_t SubType;       // low four bits: the input kind
    double InpRanges[4];    // fixed ranges, V
    int16_t RangeCal[32];   // range calibration (carried, not applied)
    int16_t BiasCal[32];    // bias calibration, units of range/10000
};
#pragma pack(pop)

constexpr uint32_t kParamBlockSize = 349;
static_assert(sizeof(SrvParamBlock) == kParamBlockSize, "SrvParamBlock size");
static_assert(offsetof(SrvParamBlock, Initialised) == 64);
static_assert(offsetof(SrvParamBlock, RefGen1) == 68);
static_assert(offsetof(SrvParamBlock, RefGen2) == 72);
static_assert(offsetof(SrvParamBlock, SysRefGen) == 76);
static_assert(offsetof(SrvParamBlock, BaseExtClk) == 80);
static_assert(offsetof(SrvParamBlock, RefPvs) == 84);
static_assert(offsetof(SrvParamBlock, Bits) == 88);
static_assert(offsetof(SrvParamBlock, CodeType) == 89);
static_assert(offsetof(SrvParamBlock, MinRate) == 90);
static_assert(offsetof(SrvParamBlock, MaxRate) == 94);
static_assert(offsetof(SrvParamBlock, InpRange) == 98);
static_assert(offsetof(SrvParamBlock, FifoSize) == 100);
static_assert(offsetof(SrvParamBlock, AdcCount) == 104);
static_assert(offsetof(SrvParamBlock, BoardTuneCode) == 105);
static_assert(offsetof(SrvParamBlock, BiasCode) == 107);
static_assert(offsetof(SrvParamBlock, FineCode) == 109);
static_assert(offsetof(SrvParamBlock, ThresholdCode) == 111);
static_assert(offsetof(SrvParamBlock, AdcRefGen0) == 113);
static_assert(offsetof(SrvParamBlock, AdcRefGen1) == 117);
static_assert(offsetof(SrvParamBlock, ExtClk) == 121);
static_assert(offsetof(SrvParamBlock, BiasAchieved) == 125);
static_assert(offsetof(SrvParamBlock, StartLevel) == 141);
static_assert(offsetof(SrvParamBlock, Gain) == 149);
static_assert(offsetof(SrvParamBlock, GainTuning) == 165);
static_assert(offsetof(SrvParamBlock, Version) == 181);
static_assert(offsetof(SrvParamBlock, SubType) == 185);
static_assert(offsetof(SrvParamBlock, InpRanges) == 189);
static_assert(offsetof(SrvParamBlock, RangeCal) == 221);
static_assert(offsetof(SrvParamBlock, BiasCal) == 285);

} // namespace mivex
