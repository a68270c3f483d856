// Clocking: the source code and inversion in register 19, the generator and external clock
// frequencies, and the power-of-two sampling-clock divider in register 20.
#include <cmath>

#include "adc/rounding.h"
#include "board/mivex_srv.h"
#include "mivex/board_constants.hpp"
#include "mivex/registers.hpp"

namespace mivex {

using board::ChooseDivider;
using board::kDividers;

MIVEX_STATUS CAdcMivexSrv::SetClkSource(CModule *m, uint32_t source) {
    UpdateReg(m, adcBlock_, board_reg::kClockSource, source);
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::GetClkSource(CModule *m, uint32_t *source) {
    return ReportField(m, board_reg::kClockSource, source);
}

MIVEX_STATUS CAdcMivexSrv::SetClkValue(CModule *m, uint32_t source, double *value) {
    SrvParamBlock *p = Params();
    if (value == nullptr) return STATUS_BAD_ARG;
    if (p == nullptr) return STATUS_FAILED;
    switch (source) {
    case MIVEX_CLK_NONE:
        if (ReadField(m, adcBlock_, adc_reg::kStartClkSl) == 0) *value = 0.0;
        break;
    case MIVEX_CLK_GEN0:
        *value = p->AdcRefGen0;
        break;
    case MIVEX_CLK_GEN1:
        *value = p->AdcRefGen1;
        break;
    case MIVEX_CLK_EXTERNAL: {
        uint32_t hz = 0;
        if (!RoundToU32InRange(*value, &hz)) return STATUS_BAD_ARG;
        p->ExtClk = hz;
        break;
    }
    default:
        break;
    }
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::GetClkValue(CModule *m, uint32_t source, double *value) {
    const SrvParamBlock *p = Params();
    if (value == nullptr) return STATUS_BAD_ARG;
    if (p == nullptr) return STATUS_FAILED;
    switch (source) {
    case MIVEX_CLK_NONE:
        *value = ReadField(m, adcBlock_, adc_reg::kStartClkSl) != 0 ? p->ExtClk : 0.0;
        break;
    case MIVEX_CLK_GEN0:
        *value = p->AdcRefGen0;
        break;
    case MIVEX_CLK_GEN1:
        *value = p->AdcRefGen1;
        break;
    case MIVEX_CLK_EXTERNAL:
        *value = p->ExtClk;
        break;
    default:
        *value = 0.0;
        break;
    }
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::SetRate(CModule *m, double *rate, uint32_t, double clock) {
    const SrvParamBlock *p = Params();
    if (rate == nullptr) return STATUS_BAD_ARG;
    if (p == nullptr) return STATUS_FAILED;
    // The rate handed back is what the divider makes of the passed clock, not the rate asked for;
    // a zero clock gives exponent 0 and rate 0.
    const uint32_t exponent = ChooseDivider(*rate, clock, p->MinRate, p->MaxRate);
    WriteReg(m, adcBlock_, board_reg::kDivider, exponent);
    *rate = clock / kDividers[exponent];
    return STATUS_OK;
}

// The register may hold an exponent this driver never writes; 2^n must still fit 32 bits.
MIVEX_STATUS CAdcMivexSrv::GetRate(CModule *m, double *rate, double clock) {
    if (rate == nullptr) return STATUS_BAD_ARG;
    // Divides by 2^exponent instead of indexing kDividers, whose five entries would not cover a
    // register value such as 5 (divider 32).
    const uint32_t exponent = ReadReg(m, adcBlock_, board_reg::kDivider);
    if (exponent >= 32) {
        *rate = 0.0;
        return STATUS_FAILED;
    }
    *rate = clock / static_cast<double>(1u << exponent);
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::SetClkInv(CModule *m, uint32_t value) {
    UpdateReg(m, adcBlock_, board_reg::kClockInv, value);
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::GetClkInv(CModule *m, uint32_t *value) {
    return ReportField(m, board_reg::kClockInv, value);
}

} // namespace mivex
