// Binding to the register blocks, FIFO sizing, the first-time register reset, and release.
#include "adc/adc_srv.h"
#include "adc/dac.h"
#include "adc/instance_info.h"
#include "mivex/registers.hpp"
#include "service/module.h"
#include "service/text.h"

namespace mivex {

MIVEX_STATUS CAdcSrv::Capture(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    uint32_t *result = static_cast<uint32_t *>(arg);
    result[1] = attributes_;
    mainBlock_ = m->FindBlock(static_cast<uint32_t>(Number()), main_reg::kBlockId);
    FindAdcBlock(m);
    if (mainBlock_ == -1 || adcBlock_ == -1) {
        captured_ = 0;
    } else {
        captured_ = 1;
        const bool kept = ReadField(m, adcBlock_, adc_reg::kFifoKeep) != 0 && p->FifoSize != 0;
        if (!kept) {
            const uint32_t width = ReadReg(m, adcBlock_, adc_reg::kFifoWidth);
            const uint32_t depth = ReadReg(m, adcBlock_, adc_reg::kFifoDepth);
            p->FifoSize = BytesPerFifoWord(width) * depth;
        }
        if (p->Initialised == 0) {
            p->Initialised = 1;
            WriteReg(m, adcBlock_, adc_reg::kControl, adc_reg::kResetPulse);
            for (uint32_t reg = adc_reg::kFirstCleared; reg <= adc_reg::kLastCleared; ++reg)
                WriteReg(m, adcBlock_, reg, 0);
            WriteReg(m, adcBlock_, adc_reg::kControl,
                     FieldSet(adc_reg::kFifoKept, adc_reg::kControlAfterReset, kept ? 1u : 0u));
            const MIVEX_STATUS status = AfterReset(m);
            if (status != STATUS_OK) return status;
        }
    }
    result[0] = captured_;
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::Free(CModule *, uint32_t *, uint32_t, void *) {
    SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    p->Initialised = 0;
    return STATUS_UNSUPPORTED;
}

MIVEX_STATUS CAdcSrv::GetInstanceInfo(CModule *, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    *static_cast<uint32_t *>(arg) = InstanceInfoWord(name_, adcBlock_);
    return STATUS_OK;
}

void CAdcSrv::FindAdcBlock(CModule *) { adcBlock_ = 0; }

// Runs inside Capture after the final control word; any status but STATUS_OK ends Capture before
// result[0] is stored.
MIVEX_STATUS CAdcSrv::AfterReset(CModule *) { return STATUS_OK; }

} // namespace mivex
