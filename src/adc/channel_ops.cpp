// Generic channel, clock and rate operations.
#include <cmath>

#include "adc/adc_srv.h"
#include "adc/constants.h"
#include "adc/dac.h"
#include "adc/rounding.h"
#include "mivex/registers.hpp"

namespace mivex {

namespace {

// Clock sources whose frequency is the base module's external clock.
constexpr uint32_t kSettableExternal[] = {3, 4, 10, 12, 13};
// Source 7 can be read but not set: SetClkValue leaves BaseExtClk and the caller's value as they
// were for it, while GetClkValue reports BaseExtClk.
constexpr uint32_t kReadableExternal[] = {3, 4, 7, 10, 12, 13};
// The source reported when no block is master.
constexpr uint32_t kNoMasterSource = 4;

template <size_t N>
bool Contains(const uint32_t (&list)[N], uint32_t value) {
    for (uint32_t v : list)
        if (v == value) return true;
    return false;
}

// The fixed frequency of base clock sources 0, 1 and 2.
bool FixedFrequency(const SrvParamBlock &p, uint32_t source, uint32_t *hz) {
    // *hz is written only when the result is true, so callers must test the result before reading
    // it.
    switch (source) {
    case MIVEX_CLK_NONE:
        *hz = p.SysRefGen;
        return true;
    case MIVEX_CLK_GEN0:
        *hz = p.RefGen1;
        return true;
    case MIVEX_CLK_GEN1:
        *hz = p.RefGen2;
        return true;
    default:
        return false;
    }
}

} // namespace

bool CAdcSrv::AdcIsMaster(CModule *m) { return ReadField(m, adcBlock_, adc_reg::kMaster) != 0; }

bool CAdcSrv::FindMaster(CModule *m, int32_t *block) {
    if (AdcIsMaster(m)) {
        *block = adcBlock_;
        return true;
    }
    if (ReadField(m, mainBlock_, main_reg::kMaster) != 0) {
        *block = mainBlock_;
        return true;
    }
    return false;
}

MIVEX_STATUS CAdcSrv::GetConfig(AdcConfig *config) {
    const SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    *config = AdcConfig{p->Bits, p->CodeType, p->MinRate, p->MaxRate, p->InpRange, p->FifoSize, p->AdcCount, 0};
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetMaster(CModule *m, uint32_t mode) {
    UpdateReg(m, mainBlock_, main_reg::kMaster, FieldGet(master_mode::kBase, mode));
    UpdateReg(m, adcBlock_, adc_reg::kMaster, FieldGet(master_mode::kAdc, mode));
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetMaster(CModule *m, uint32_t *mode) {
    const uint32_t adc = ReadField(m, adcBlock_, adc_reg::kMaster);
    const uint32_t base = ReadField(m, mainBlock_, main_reg::kMaster);
    *mode = FieldSet(master_mode::kBase, FieldSet(master_mode::kAdc, 0, adc), base);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetChanMask(CModule *m, uint32_t mask) {
    UpdateReg(m, adcBlock_, adc_reg::kChanMaskBits, mask);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetChanMask(CModule *m, uint32_t *mask) {
    *mask = ReadField(m, adcBlock_, adc_reg::kChanMaskBits);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetCodeType(CModule *m, uint32_t codeType) {
    UpdateReg(m, adcBlock_, adc_reg::kCodeType, codeType);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetCodeType(CModule *m, uint32_t *codeType) {
    *codeType = ReadField(m, adcBlock_, adc_reg::kCodeType);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetClkSource(CModule *m, uint32_t source) {
    int32_t block;
    // The clock source register belongs to whichever block is master, so SetMaster has to come
    // first. Without a master nothing is written.
    if (!FindMaster(m, &block)) return STATUS_NOTE_NO_MASTER;
    WriteReg(m, block, master_reg::kClockSource, source);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetClkSource(CModule *m, uint32_t *source) {
    int32_t block;
    *source = FindMaster(m, &block) ? ReadReg(m, block, master_reg::kClockSource) : kNoMasterSource;
    return STATUS_OK;
}

// The value goes both ways. A fixed source replaces the request with its own frequency; a settable
// external source stores the rounded request but leaves the caller's double as given. Other
// sources change nothing and still return STATUS_OK.
MIVEX_STATUS CAdcSrv::SetClkValue(CModule *, uint32_t source, double *value) {
    SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    uint32_t fixed;
    if (FixedFrequency(*p, source, &fixed))
        *value = fixed;
    else if (Contains(kSettableExternal, source))
        p->BaseExtClk = RoundWrapToU32(*value);
    return STATUS_OK;
}

// A source in neither group reads as 0.0, from which GetRate then derives a rate of 0.
MIVEX_STATUS CAdcSrv::GetClkValue(CModule *, uint32_t source, double *value) {
    const SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    uint32_t fixed;
    if (FixedFrequency(*p, source, &fixed))
        *value = fixed;
    else
        *value = Contains(kReadableExternal, source) ? p->BaseExtClk : 0.0;
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::ReadClock(CModule *m, ClockForm form, uint32_t *source, double *clock, double *rate) {
    const bool generic = form == ClockForm::Generic;
    // The qualified calls bypass virtual dispatch, so the generic form gets this class's answers
    // even when a derived class overrides them. The source is needed first because it selects the
    // frequency.
    if (generic)
        CAdcSrv::GetClkSource(m, source);
    else
        GetClkSource(m, source);
    const MIVEX_STATUS status = generic ? CAdcSrv::GetClkValue(m, *source, clock) : GetClkValue(m, *source, clock);
    // A null rate asks for the clock alone. Otherwise the clock's status is dropped and the rate's
    // status is the result.
    if (rate == nullptr) return status;
    return generic ? CAdcSrv::GetRate(m, rate, *clock) : GetRate(m, rate, *clock);
}

// The hardware divides the clock by a whole number, so the request is replaced by the rate
// achieved: clock 100 and rate 30 give divider 3 and a rate of 33.33.
MIVEX_STATUS CAdcSrv::SetRate(CModule *m, double *rate, uint32_t, double clock) {
    uint32_t divider = RoundTruncToU32(clock / *rate);
    // A rate far above the clock gives a quotient of 0, as with clock 10 and rate 40. Divider 1
    // then yields the clock itself and keeps the division below finite.
    if (divider == 0) divider = 1;
    int32_t block;
    if (!FindMaster(m, &block)) return STATUS_NOTE_NO_MASTER;
    WriteReg(m, block, master_reg::kDivider, divider);
    *rate = clock / divider;
    return STATUS_OK;
}

// A divider register reading 0 reports a rate of 0 rather than f / 0.
MIVEX_STATUS CAdcSrv::GetRate(CModule *m, double *rate, double clock) {
    int32_t block;
    // With no master the divider counts as 1, so the rate equals the clock.
    const uint32_t divider = FindMaster(m, &block) ? ReadReg(m, block, master_reg::kDivider) : 1;
    *rate = divider == 0 ? 0.0 : clock / divider;
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetBias(CModule *m, double *bias, uint32_t ch) {
    SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    double range = 0.0;
    // The input range is the full scale of the bias code, so it is fetched first. Any status but
    // STATUS_OK, including the STATUS_UNSUPPORTED of this class's GetInpRange, ends the call
    // before the DAC or the stored code changes.
    const MIVEX_STATUS status = GetInpRange(m, &range, ch);
    if (status != STATUS_OK) return status;
    if (ch >= kChannels) return STATUS_BAD_CHANNEL;
    const DacCode dac = EncodeDac(*bias, range);
    *bias = dac.achieved;
    // GetBias decodes this stored code and does not ask the DAC, so the code must be kept in step
    // with what is loaded.
    p->BiasCode[ch] = dac.code;
    LoadDac(m, dac::kBiasBase + ch, dac.code);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetBias(CModule *m, double *bias, uint32_t ch) {
    const SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    double range = 0.0;
    // The code is decoded against the range in force now, so the same code reads as a different
    // bias after a range change.
    const MIVEX_STATUS status = GetInpRange(m, &range, ch);
    if (status != STATUS_OK) return status;
    if (ch >= kChannels) return STATUS_BAD_CHANNEL;
    *bias = DecodeDacValue(p->BiasCode[ch], range);
    return STATUS_OK;
}

// The value is left untouched. The command rows for these two use kStatusZero, so a caller going
// through the command set sees STATUS_OK.
MIVEX_STATUS CAdcSrv::SetChanOption(CModule *, double *, uint32_t) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcSrv::GetChanOption(CModule *, double *, uint32_t) { return STATUS_UNSUPPORTED; }

MIVEX_STATUS CAdcSrv::SetGainTuning(CModule *m, double *value, uint32_t ch) {
    if (ch >= kChannels) return STATUS_BAD_CHANNEL;
    SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    // The scale is a constant here, so unlike the bias this needs no range lookup and does not
    // depend on GetInpRange.
    const DacCode dac = EncodeDac(*value, kGainTuningScale);
    *value = dac.achieved;
    p->FineCode[ch] = dac.code;
    LoadDac(m, dac::kGainTuningBase + ch, dac.code);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetGainTuning(CModule *, double *value, uint32_t ch) {
    if (ch >= kChannels) return STATUS_BAD_CHANNEL;
    const SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    *value = DecodeDacValue(p->FineCode[ch], kGainTuningScale);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetInputBit(CModule *m, InputBit bit, uint32_t value, uint32_t ch) {
    if (ch >= adc_reg::kInputChannels) return STATUS_BAD_CHANNEL;
    UpdateReg(m, adcBlock_, bit(ch), value);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetInputBit(CModule *m, InputBit bit, uint32_t *value, uint32_t ch) {
    if (ch >= adc_reg::kInputChannels) return STATUS_BAD_CHANNEL;
    *value = ReadField(m, adcBlock_, bit(ch));
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetInpResist(CModule *m, uint32_t value, uint32_t ch) {
    return SetInputBit(m, adc_reg::InpResist, value, ch);
}
MIVEX_STATUS CAdcSrv::GetInpResist(CModule *m, uint32_t *value, uint32_t ch) {
    return GetInputBit(m, adc_reg::InpResist, value, ch);
}
MIVEX_STATUS CAdcSrv::SetDcCoupling(CModule *m, uint32_t value, uint32_t ch) {
    return SetInputBit(m, adc_reg::DcCoupling, value, ch);
}
MIVEX_STATUS CAdcSrv::GetDcCoupling(CModule *m, uint32_t *value, uint32_t ch) {
    return GetInputBit(m, adc_reg::DcCoupling, value, ch);
}
MIVEX_STATUS CAdcSrv::SetInpFilter(CModule *m, uint32_t value, uint32_t ch) {
    return SetInputBit(m, adc_reg::InpFilter, value, ch);
}
MIVEX_STATUS CAdcSrv::GetInpFilter(CModule *m, uint32_t *value, uint32_t ch) {
    return GetInputBit(m, adc_reg::InpFilter, value, ch);
}

MIVEX_STATUS CAdcSrv::SetGain(CModule *, double *, uint32_t) { return STATUS_UNSUPPORTED; }

// Unity gain is filled in despite the status, and CmdChannel copies it into the caller's record
// before returning that status.
MIVEX_STATUS CAdcSrv::GetGain(CModule *, double *gain, uint32_t) {
    *gain = 1.0;
    return STATUS_UNSUPPORTED;
}

MIVEX_STATUS CAdcSrv::SetInpRange(CModule *, double *, uint32_t) { return STATUS_UNSUPPORTED; }

// The nominal range in volts, reported although the generic service cannot select ranges.
MIVEX_STATUS CAdcSrv::GetInpRange(CModule *, double *range, uint32_t) {
    const SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    *range = MillivoltsToVolts(p->InpRange);
    // The range is already filled in at this point, so a caller that wants just the figure has to
    // look past the status.
    return STATUS_UNSUPPORTED;
}

} // namespace mivex
