// The whole-configuration command: every setting of the ADC from one record, in a fixed order
// that programs the clock twice.
#include "adc/constants.h"
#include "board/mivex_srv.h"
#include "mivex/registers.hpp"

namespace mivex {

namespace {

constexpr uint32_t kDefaultSampleBytes = 2;

// Channels among bits 0-15 of the mask; an empty mask converts sizes as one channel would.
uint32_t SizeChannels(uint32_t mask) {
    uint32_t n = 0;
    for (uint32_t bits = FieldGet(adc_reg::kChanMaskBits, mask); bits != 0; bits &= bits - 1) ++n;
    return n > 0 ? n : 1u;
}

} // namespace

MIVEX_STATUS CAdcMivexSrv::SetAllParams(CModule *m, void *record) {
    AdcAllParams *r = static_cast<AdcAllParams *>(record);
    if (r == nullptr || r->mustBeZero != 0) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;

    SetMaster(m, r->master);
    SetChanMask(m, r->chanMask);
    SetClkSource(m, r->clockSource);
    SetClkValue(m, r->clockSource, &r->clockValue);
    SetRate(m, &r->rate, r->clockSource, r->clockValue);
    UpdateReg(m, adcBlock_, adc_reg::kDataFormat, r->dataFormat);
    SetCodeType(m, 0);
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        SetInpRange(m, &r->inpRange[ch], ch);
        SetBias(m, &r->bias[ch], ch);
        SetInpResist(m, r->inpResist[ch], ch);
        SetDcCoupling(m, r->dcCoupling[ch], ch);
    }

    // Pretrigger: samples per channel in the record, 32-bit words in the operation.
    const uint64_t sampleBytes = r->dataFormat != 0 ? r->dataFormat : kDefaultSampleBytes;
    const uint64_t bytesPerSample = SizeChannels(r->chanMask) * sampleBytes;
    AdcPretrigMode pretrig{static_cast<int32_t>(r->pretrigEnable), static_cast<int32_t>(r->pretrigFlagA),
                           static_cast<int32_t>(r->pretrigFlagB),
                           static_cast<uint32_t>(bytesPerSample * r->pretrigSamples / 4)};
    SetPretrigMode(m, &pretrig);
    r->pretrigSamples = static_cast<uint32_t>(uint64_t{pretrig.size} * 4 / bytesPerSample);

    for (uint32_t i = 0; i < kCounters; ++i) {
        AdcCounter counter{static_cast<int32_t>(r->counterEnable), r->count[i]};
        SetCnt(m, i, &counter);
        r->count[i] = counter.count;
    }

    SetClkSource(m, r->clockSource);
    UpdateReg(m, adcBlock_, adc_reg::kStartClkSl, 0);
    SetClkValue(m, r->clockSource, &r->clockValue);
    SetRate(m, &r->rate, r->clockSource, r->clockValue);
    SetClkInv(m, r->clockInv);
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        SetInpRange(m, &r->inpRange[ch], ch);
        SetBias(m, &r->bias[ch], ch);
        SetGainTuning(m, &r->gainTuning[ch], ch);
    }

    MivexStartMode start{r->comparatorSource, static_cast<int32_t>(r->comparatorInverting), r->startLevel, {}};
    CAdcSrv::GetStartMode(m, &start.base);
    // Only a threshold that could not be set is reported; the other steps clamp what they get.
    const MIVEX_STATUS status = SetStartMode(m, &start);
    r->startLevel = start.level;
    return status;
}

// The record is not filled on this board.
MIVEX_STATUS CAdcMivexSrv::GetAllParams(CModule *, void *) { return STATUS_OK; }

} // namespace mivex
