#include "adc/page_info.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "adc/adc_srv.h"
#include "adc/constants.h"
#include "mivex/registers.hpp"
#include "service/module.h"
#include "service/text.h"

namespace mivex {

namespace {
constexpr size_t kTitleSuffixSize = 40;

bool IsGeneratorSource(uint32_t source) {
    return source == MIVEX_CLK_NONE || source == MIVEX_CLK_GEN0 || source == MIVEX_CLK_GEN1;
}
} // namespace

// Every get leaves its field as it was when it reports a failure: it writes into a copy of the
// field, which goes back whatever the status.
void *CAdcSrv::GetPageInfo(CModule *m) {
    const SrvParamBlock *pb = Params();
    if (m == nullptr || pb == nullptr) return nullptr;
    auto *p = new (std::nothrow) AdcPageInfo{};
    if (p == nullptr) return nullptr;
    p->size = ADC_PAGE_INFO_SIZE;
    p->bits = pb->Bits;
    p->codeType = pb->CodeType;
    p->fifoSize = pb->FifoSize;
    p->adcCount = pb->AdcCount;
    p->minRate = pb->MinRate;
    p->maxRate = pb->MaxRate;
    p->refPvs = pb->RefPvs;
    p->sysRefGen = pb->SysRefGen;
    p->refGen1 = pb->RefGen1;
    p->refGen2 = pb->RefGen2;
    p->extClock = static_cast<double>(pb->BaseExtClk);

    p->chanMask = ReadField(m, adcBlock_, adc_reg::kChanMaskBits);
    uint32_t master = p->master;
    GetMaster(m, &master);
    p->master = master;
    uint32_t source = p->clockSource;
    double clock = p->clockValue;
    double rate = p->rate;
    ReadClock(m, ClockForm::Generic, &source, &clock, &rate);
    p->clockSource = source;
    p->clockValue = clock;
    p->rate = rate;
    if (!IsGeneratorSource(source)) p->extClock = clock;
    p->dataFormat = static_cast<uint8_t>(ReadField(m, adcBlock_, adc_reg::kDataFormat));
    uint32_t codeType = p->codeType;
    GetCodeType(m, &codeType);
    p->codeType = static_cast<uint8_t>(codeType);

    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        p->inpRange[ch] = MillivoltsToVolts(pb->InpRange);
        p->bias[ch] = ThroughCopy(p->bias[ch], [&](double *v) { CAdcSrv::GetBias(m, v, ch); });
        p->inpResist[ch] = static_cast<uint8_t>(
            ThroughCopy<uint32_t>(p->inpResist[ch], [&](uint32_t *v) { CAdcSrv::GetInpResist(m, v, ch); }));
        p->dcCoupling[ch] = static_cast<uint8_t>(
            ThroughCopy<uint32_t>(p->dcCoupling[ch], [&](uint32_t *v) { CAdcSrv::GetDcCoupling(m, v, ch); }));
    }

    AdcStartMode start = StartModeOf(*p);
    CAdcSrv::GetStartMode(m, &start);
    StoreStartMode(*p, start);

    for (uint32_t i = 0; i < kCounters; ++i) {
        AdcCounter cnt{p->counterEnable[i], p->count[i]};
        GetCnt(m, i, &cnt);
        p->count[i] = static_cast<uint16_t>(cnt.count);
        p->counterEnable[i] = static_cast<uint8_t>(cnt.enable);
    }

    char suffix[kTitleSuffixSize];
    std::snprintf(suffix, sizeof suffix, " (%s)", m->Name());
    CopyText(p->title, Name());
    const size_t used = strnlen(p->title, sizeof p->title);
    std::strncat(p->title, suffix, sizeof p->title - 1 - used);
    return p;
}

// The record must come from GetPageInfo, since the cast has to match the type it allocated; null
// is harmless.
void CAdcSrv::FreePageInfo(void *record) { delete static_cast<AdcPageInfo *>(record); }

// The generic form of the operations, except the code type and the counters, which go through
// the virtual table; every status is ignored.
MIVEX_STATUS CAdcSrv::ApplyPageInfo(CModule *m, void *record) {
    auto *g = static_cast<AdcPageInfo *>(record);
    if (m == nullptr || g == nullptr) return STATUS_BAD_ARG;
    UpdateReg(m, adcBlock_, adc_reg::kChanMaskBits, g->chanMask);
    CAdcSrv::SetMaster(m, g->master);
    const uint32_t source = g->clockSource;
    CAdcSrv::SetClkSource(m, source);
    double clock = g->clockValue;
    CAdcSrv::SetClkValue(m, source, &clock);
    g->clockValue = clock;
    double rate = g->rate;
    CAdcSrv::SetRate(m, &rate, source, clock);
    g->rate = rate;
    if (SrvParamBlock *pb = Params()) pb->BaseExtClk = RoundSaturateToU32(g->extClock);
    UpdateReg(m, adcBlock_, adc_reg::kDataFormat, g->dataFormat);
    SetCodeType(m, g->codeType);

    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        g->bias[ch] = ThroughCopy(g->bias[ch], [&](double *v) { CAdcSrv::SetBias(m, v, ch); });
        CAdcSrv::SetInpResist(m, g->inpResist[ch], ch);
        CAdcSrv::SetDcCoupling(m, g->dcCoupling[ch], ch);
    }

    AdcStartMode start = StartModeOf(*g);
    CAdcSrv::SetStartMode(m, &start);

    for (uint32_t i = 0; i < kCounters; ++i) {
        AdcCounter cnt{g->counterEnable[i], g->count[i]};
        SetCnt(m, i, &cnt);
        g->count[i] = static_cast<uint16_t>(cnt.count);
    }
    return STATUS_OK;
}

} // namespace mivex
