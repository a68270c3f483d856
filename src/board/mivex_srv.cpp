#include "board/mivex_srv.h"
#include "mivex/registers.hpp"

#include "service/module.h"

namespace mivex {

CAdcMivexSrv::CAdcMivexSrv(CModule *owner) : CAdcSrv(owner) {}

CAdcMivexSrv::~CAdcMivexSrv() = default;

MIVEX_STATUS CAdcMivexSrv::Free(CModule *m, uint32_t *reply, uint32_t code, void *arg) {
    UpdateReg(m, adcBlock_, adc_reg::kChanMaskBits, 0);
    return CAdcSrv::Free(m, reply, code, arg);
}

void CAdcMivexSrv::FindAdcBlock(CModule *m) {
    // Without a module the index is set to -1, so one found earlier is not kept.
    adcBlock_ = m != nullptr ? m->FindBlock(static_cast<uint32_t>(Number()), board_reg::kAdcBlockId) : -1;
}

MIVEX_STATUS CAdcMivexSrv::ReportField(CModule *m, RegField field, uint32_t *out) {
    if (out == nullptr) return STATUS_BAD_ARG;
    *out = ReadField(m, adcBlock_, field);
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::SetMaster(CModule *m, uint32_t mode) {
    CAdcSrv::SetMaster(m, mode);
    if (mode == 2) {
        UpdateReg(m, mainBlock_, board_main_reg::kMasterModeSet);
    }
    return STATUS_OK;
}

// The code type is fixed by the converter on this board.
MIVEX_STATUS CAdcMivexSrv::SetCodeType(CModule *, uint32_t) { return STATUS_OK; }

MIVEX_STATUS CAdcMivexSrv::GetCodeType(CModule *, uint32_t *codeType) {
    if (codeType == nullptr) return STATUS_BAD_ARG;
    *codeType = 0;
    return STATUS_OK;
}

// Control bit 6 must stay on for this board: whatever is asked, 1 is written.
MIVEX_STATUS CAdcMivexSrv::SetCtrlBit6(CModule *m, uint32_t *value) {
    if (value == nullptr) return STATUS_BAD_ARG;
    *value = 1;
    CAdcSrv::SetCtrlBit6(m, value);
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::GetCtrlBit6(CModule *, uint32_t *value) {
    if (value == nullptr) return STATUS_BAD_ARG;
    *value = 1;
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::SetCtrlFlag(CModule *m, uint32_t *value) {
    if (value == nullptr) return STATUS_BAD_ARG;
    UpdateReg(m, adcBlock_, board_reg::kCtrlFlag, *value != 0 ? 1u : 0u);
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::GetCtrlFlag(CModule *m, uint32_t *value) {
    return ReportField(m, board_reg::kCtrlFlag, value);
}

MIVEX_STATUS CAdcMivexSrv::SetSpecific(CModule *m, AdcSpecific *specific) {
    if (specific == nullptr) return STATUS_BAD_ARG;
    uint32_t *value = static_cast<uint32_t *>(specific->value);
    switch (specific->subCode) {
    case ADC_SPECIFIC_SET_ALLPARAMS:
        // The whole-configuration status is not passed on through this path.
        SetAllParams(m, specific->value);
        return STATUS_OK;
    case ADC_SPECIFIC_GET_ALLPARAMS:
        GetAllParams(m, specific->value);
        return STATUS_OK;
    case ADC_SPECIFIC_SET_STARTCLKSL:
        if (value == nullptr) return STATUS_BAD_ARG;
        UpdateReg(m, adcBlock_, adc_reg::kStartClkSl, *value);
        return STATUS_OK;
    case ADC_SPECIFIC_GET_STARTCLKSL:
        return ReportField(m, adc_reg::kStartClkSl, value);
    default:
        return CAdcSrv::SetSpecific(m, specific);
    }
}

} // namespace mivex
