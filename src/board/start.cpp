// Start comparator: its source in register 23, its threshold DAC behind the base module's ready
// bit, and the base-module settings of a board that starts as master.
#include <chrono>
#include <cmath>

#include "adc/constants.h"
#include "adc/dac.h"
#include "board/mivex_srv.h"
#include "mivex/board_constants.hpp"
#include "mivex/registers.hpp"
#include "service/module.h"

namespace mivex {

namespace {

// A real board sets the ready bit within microseconds. A board that never does must neither
// hang this caller nor, through the service mutex held meanwhile, the other processes.
constexpr uint32_t kReadyPolls = 10000;
constexpr auto kReadyTimeout = std::chrono::milliseconds(50);

using board::kChannelSources;

} // namespace

bool CAdcMivexSrv::WaitThresholdReady(CModule *m) {
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    for (uint32_t poll = 0; poll < kReadyPolls; ++poll) {
        if (FieldGet(board_main_reg::kReady, ReadStatus(m, mainBlock_)) != 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return false;
}

MIVEX_STATUS CAdcMivexSrv::SetThreshold(CModule *m, uint32_t source, double *level) {
    SrvParamBlock *p = Params();
    UpdateReg(m, adcBlock_, board_reg::kComparatorSource, source);
    if (!WaitThresholdReady(m)) return STATUS_FAILED;
    const double fullScale = MillivoltsToVolts(p->RefPvs);
    if (!(fullScale > 0)) return STATUS_FAILED;
    // A channel's level is scaled from its input range to the DAC; a channel without a usable
    // range takes the level in DAC volts.
    double range = 0;
    if (source < kChannelSources) GetInpRange(m, &range, source);
    const bool scaled = range > 0;
    const DacCode dac = EncodeDac(scaled ? *level / range * fullScale : *level, fullScale);
    *level = scaled ? dac.achieved * range / fullScale : dac.achieved;
    p->ThresholdCode = dac.code;
    p->StartLevel = *level;
    LoadDac(m, board_dac::kThreshold, dac.code);
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::SetStartMode(CModule *m, void *record) {
    MivexStartMode *mode = static_cast<MivexStartMode *>(record);
    if (mode == nullptr || std::isnan(mode->level)) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    const MIVEX_STATUS threshold = SetThreshold(m, mode->comparatorSource, &mode->level);
    if (threshold != STATUS_OK) return threshold;
    mode->base.startInverting = mode->inverting;
    const MIVEX_STATUS status = CAdcSrv::SetStartMode(m, &mode->base);
    uint32_t master = 0;
    GetMaster(m, &master);
    if (master != 0) {
        UpdateReg(m, mainBlock_, board_main_reg::kMasterStart);
        uint32_t start = ReadReg(m, mainBlock_, main_reg::kStart);
        start = FieldSet(board_main_reg::kStartLow, start, board_main_reg::kStartLowMaster);
        start = FieldSet(board_main_reg::kStartBit7, start, 0);
        WriteReg(m, mainBlock_, main_reg::kStart, start);
    }
    return status;
}

MIVEX_STATUS CAdcMivexSrv::GetStartMode(CModule *m, void *record) {
    MivexStartMode *mode = static_cast<MivexStartMode *>(record);
    if (mode == nullptr) return STATUS_BAD_ARG;
    const SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    mode->comparatorSource = ReadField(m, adcBlock_, board_reg::kComparatorSource);
    mode->level = p->StartLevel;
    const MIVEX_STATUS status = CAdcSrv::GetStartMode(m, &mode->base);
    mode->inverting = mode->base.startInverting;
    return status;
}

} // namespace mivex
