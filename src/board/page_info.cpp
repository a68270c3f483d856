#include <new>

#include "adc/constants.h"
#include "adc/page_info.h"
#include "adc/rounding.h"
#include "board/mivex_srv.h"
#include "mivex/registers.hpp"

namespace mivex {

namespace {
constexpr uint32_t kMasterBoth = 3; // the ADC and the base module: the pages show the ADC alone
constexpr uint32_t kMasterAdc = 1;

// Dereferences b.generic, so the generic record must be attached before this is called.
MivexStartMode BoardStartModeOf(const AdcMivexPageInfo &b) {
    return MivexStartMode{b.comparatorSource, b.startInverting, b.startLevel, StartModeOf(*b.generic)};
}
} // namespace

void *CAdcMivexSrv::GetPageInfo(CModule *m) {
    const SrvParamBlock *pb = Params();
    if (m == nullptr || pb == nullptr) return nullptr;
    auto *b = new (std::nothrow) AdcMivexPageInfo{};
    if (b == nullptr) return nullptr;
    b->size = ADC_MIVEX_PAGE_INFO_SIZE;
    auto *g = static_cast<AdcPageInfo *>(CAdcSrv::GetPageInfo(m));
    if (g == nullptr) {
        delete b;
        return nullptr;
    }
    b->generic = g;
    if (g->master == kMasterBoth) g->master = kMasterAdc;
    g->codeType = pb->CodeType;
    b->extClock = static_cast<double>(pb->ExtClk);

    uint32_t source = g->clockSource;
    double clock = g->clockValue;
    double rate = g->rate;
    ReadClock(m, ClockForm::Virtual, &source, &clock, &rate);
    g->clockSource = source;
    g->clockValue = clock;
    g->rate = rate;
    if (source == MIVEX_CLK_EXTERNAL) b->extClock = clock;
    uint32_t inv = b->clockInv;
    GetClkInv(m, &inv);
    b->clockInv = static_cast<uint8_t>(inv);

    const bool fixed = InputKindOf() == kKindFixedRanges;
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        double range = g->inpRange[ch];
        double gain = b->gain[ch];
        if (fixed) {
            GetInpRange(m, &range, ch);
        } else {
            GetGain(m, &gain, ch);
            range = pb->InpRange;
        }
        g->inpRange[ch] = range;
        b->gain[ch] = gain;
        g->bias[ch] = ThroughCopy(g->bias[ch], [&](double *v) { GetBias(m, v, ch); });
        b->gainTuning[ch] = ThroughCopy(b->gainTuning[ch], [&](double *v) { GetGainTuning(m, v, ch); });
    }
    b->startClkSl = ReadField(m, adcBlock_, adc_reg::kStartClkSl);

    MivexStartMode start = BoardStartModeOf(*b);
    GetStartMode(m, &start);
    b->comparatorSource = start.comparatorSource;
    b->startInverting = static_cast<uint8_t>(start.inverting);
    b->startLevel = start.level;
    StoreStartMode(*g, start.base);

    b->version = static_cast<uint8_t>(pb->Version);
    b->subType = pb->SubType;
    b->adcRefGen0 = pb->AdcRefGen0;
    b->adcRefGen1 = pb->AdcRefGen1;
    for (uint32_t i = 0; i < 4; ++i) b->inpRanges[i] = pb->InpRanges[i];
    uint32_t flag = b->ctrlFlag;
    GetCtrlFlag(m, &flag);
    b->ctrlFlag = flag;
    return b;
}

void CAdcMivexSrv::FreePageInfo(void *record) {
    auto *b = static_cast<AdcMivexPageInfo *>(record);
    if (b == nullptr) return;
    // The generic record is reachable only through b, so it must be freed first.
    CAdcSrv::FreePageInfo(b->generic);
    delete b;
}

// Every step runs whatever the one before reported; values the operations round go back into
// the record.
MIVEX_STATUS CAdcMivexSrv::ApplyPageInfo(CModule *m, void *record) {
    auto *b = static_cast<AdcMivexPageInfo *>(record);
    SrvParamBlock *pb = Params();
    if (m == nullptr || b == nullptr || pb == nullptr) return STATUS_BAD_ARG;
    AdcPageInfo *g = b->generic;
    if (b->size != ADC_MIVEX_PAGE_INFO_SIZE || g == nullptr || g->size != ADC_PAGE_INFO_SIZE) return STATUS_BAD_ARG;

    UpdateReg(m, adcBlock_, adc_reg::kChanMaskBits, g->chanMask);
    SetMaster(m, g->master);
    UpdateReg(m, adcBlock_, adc_reg::kDataFormat, g->dataFormat);
    for (uint32_t i = 0; i < kCounters; ++i) {
        AdcCounter cnt{g->counterEnable[i], g->count[i]};
        SetCnt(m, i, &cnt);
        g->count[i] = static_cast<uint16_t>(cnt.count);
    }
    pb->ExtClk = RoundSaturateToU32(b->extClock);
    const uint32_t source = g->clockSource;
    SetClkSource(m, source);
    UpdateReg(m, adcBlock_, adc_reg::kStartClkSl, b->startClkSl);
    double clock = g->clockValue;
    SetClkValue(m, source, &clock);
    g->clockValue = clock;
    double rate = g->rate;
    SetRate(m, &rate, source, clock);
    g->rate = rate;
    SetClkInv(m, b->clockInv);

    const bool fixed = InputKindOf() == kKindFixedRanges;
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        if (fixed) g->inpRange[ch] = ThroughCopy(g->inpRange[ch], [&](double *v) { SetInpRange(m, v, ch); });
        SetInpResist(m, g->inpResist[ch], ch);
        SetDcCoupling(m, g->dcCoupling[ch], ch);
        g->bias[ch] = ThroughCopy(g->bias[ch], [&](double *v) { SetBias(m, v, ch); });
        if (!fixed) b->gain[ch] = ThroughCopy(b->gain[ch], [&](double *v) { SetGain(m, v, ch); });
        b->gainTuning[ch] = ThroughCopy(b->gainTuning[ch], [&](double *v) { SetGainTuning(m, v, ch); });
    }

    MivexStartMode start = BoardStartModeOf(*b);
    SetStartMode(m, &start);
    b->startLevel = start.level;
    uint32_t flag = b->ctrlFlag;
    SetCtrlFlag(m, &flag);
    return STATUS_OK;
}

} // namespace mivex
