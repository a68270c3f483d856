// CAdcMivexSrv: the ADC service of this submodule model. It keeps the generic command set and
// overrides the operations whose hardware differs on this board; it adds no data members.
#pragma once

#include "adc/adc_srv.h"
#include "mivex/board_constants.hpp"

namespace mivex {

// The low four bits of SubType select the input stage; kinds 3 to 15 have no input control.
constexpr Field kInputKind = Bits(3, 0);
using board::kKindAmplifier;
using board::kKindAttenuator;
using board::kKindFixedRanges;

class CAdcMivexSrv : public CAdcSrv {
public:
    explicit CAdcMivexSrv(CModule *owner);
    ~CAdcMivexSrv() override;

    MIVEX_STATUS ApplyPageInfo(CModule *m, void *record) override;
    MIVEX_STATUS Free(CModule *m, uint32_t *reply, uint32_t code, void *arg) override;
    void FindAdcBlock(CModule *m) override;
    void *GetPageInfo(CModule *m) override;
    void FreePageInfo(void *record) override;
    MIVEX_STATUS ReadSettings(CModule *m, const char *path, const char *section) override;
    MIVEX_STATUS WriteSettings(CModule *m, const char *path, const char *section) override;
    MIVEX_STATUS SetMaster(CModule *m, uint32_t mode) override;
    MIVEX_STATUS SetCodeType(CModule *m, uint32_t codeType) override;
    MIVEX_STATUS GetCodeType(CModule *m, uint32_t *codeType) override;
    MIVEX_STATUS SetClkSource(CModule *m, uint32_t source) override;
    MIVEX_STATUS GetClkSource(CModule *m, uint32_t *source) override;
    MIVEX_STATUS SetClkValue(CModule *m, uint32_t source, double *value) override;
    MIVEX_STATUS GetClkValue(CModule *m, uint32_t source, double *value) override;
    MIVEX_STATUS SetRate(CModule *m, double *rate, uint32_t source, double clock) override;
    MIVEX_STATUS GetRate(CModule *m, double *rate, double clock) override;
    MIVEX_STATUS SetBias(CModule *m, double *bias, uint32_t ch) override;
    MIVEX_STATUS GetBias(CModule *m, double *bias, uint32_t ch) override;
    MIVEX_STATUS SetGainTuning(CModule *m, double *value, uint32_t ch) override;
    MIVEX_STATUS GetGainTuning(CModule *m, double *value, uint32_t ch) override;
    MIVEX_STATUS SetStartMode(CModule *m, void *record) override;
    MIVEX_STATUS GetStartMode(CModule *m, void *record) override;
    MIVEX_STATUS SetCtrlBit6(CModule *m, uint32_t *value) override;
    MIVEX_STATUS GetCtrlBit6(CModule *m, uint32_t *value) override;
    MIVEX_STATUS SetClkInv(CModule *m, uint32_t value) override;
    MIVEX_STATUS GetClkInv(CModule *m, uint32_t *value) override;
    MIVEX_STATUS SetAllParams(CModule *m, void *record) override;
    MIVEX_STATUS GetAllParams(CModule *m, void *record) override;
    MIVEX_STATUS SetCtrlFlag(CModule *m, uint32_t *value) override;
    MIVEX_STATUS GetCtrlFlag(CModule *m, uint32_t *value) override;
    MIVEX_STATUS SetGain(CModule *m, double *gain, uint32_t ch) override;
    MIVEX_STATUS GetGain(CModule *m, double *gain, uint32_t ch) override;
    MIVEX_STATUS SetInpRange(CModule *m, double *range, uint32_t ch) override;
    MIVEX_STATUS GetInpRange(CModule *m, double *range, uint32_t ch) override;
    MIVEX_STATUS SetSpecific(CModule *m, AdcSpecific *specific) override;

private:
    // The checks every per-channel input operation starts with: record, binding, channel.
    MIVEX_STATUS CheckInput(const void *value, uint32_t ch) const;
    // Reports one field of an ADC-block register.
    MIVEX_STATUS ReportField(CModule *m, RegField field, uint32_t *out);
    uint32_t InputKindOf() const;
    double NominalRange() const; // V
    // Range code of channel 0 or 1 from register 21; false for a code beyond the four ranges.
    bool FixedRangeCode(CModule *m, uint32_t ch, uint32_t *code);
    MIVEX_STATUS SetAmplifierGain(CModule *m, double *gain, uint32_t ch);
    MIVEX_STATUS SetAttenuatorGain(CModule *m, double *gain, uint32_t ch);
    // Polls the main block's status word for the ready bit, within a bounded wait.
    bool WaitThresholdReady(CModule *m);
    MIVEX_STATUS SetThreshold(CModule *m, uint32_t source, double *level);
};

} // namespace mivex
