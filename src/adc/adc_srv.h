// CAdcSrv: the generic ADC service. Its virtual operations, in the order of the virtual table,
// are reached by the 89 ADC commands; a board service overrides what its hardware changes.
// Code that must run the generic form calls it qualified (CAdcSrv::X), otherwise virtually.
#pragma once

#include <cstdint>

#include "adc/param_block.h"
#include "mivex/registers.hpp"
#include "platform/profile.h"
#include "service/service.h"

namespace mivex {

// The ADC service's attribute word, reported to the host; its bits are the host's business.
constexpr uint32_t kAdcAttributes = 0x3415;

class CAdcSrv : public CService {
public:
    explicit CAdcSrv(CModule *owner);
    ~CAdcSrv() override;

    MIVEX_STATUS ApplyPageInfo(CModule *m, void *record) override;
    MIVEX_STATUS Capture(CModule *m, uint32_t *reply, uint32_t code, void *arg) override;
    MIVEX_STATUS Free(CModule *m, uint32_t *reply, uint32_t code, void *arg) override;
    MIVEX_STATUS GetInstanceInfo(CModule *m, uint32_t *reply, uint32_t code, void *arg) override;
    virtual void FindAdcBlock(CModule *m);
    virtual void *GetPageInfo(CModule *m);
    virtual void FreePageInfo(void *record);
    virtual MIVEX_STATUS ReadSettings(CModule *m, const char *path, const char *section);
    virtual MIVEX_STATUS WriteSettings(CModule *m, const char *path, const char *section);
    virtual MIVEX_STATUS GetConfig(AdcConfig *config);
    virtual MIVEX_STATUS SetMaster(CModule *m, uint32_t mode);
    virtual MIVEX_STATUS GetMaster(CModule *m, uint32_t *mode);
    virtual MIVEX_STATUS SetChanMask(CModule *m, uint32_t mask);
    virtual MIVEX_STATUS GetChanMask(CModule *m, uint32_t *mask);
    virtual MIVEX_STATUS SetCodeType(CModule *m, uint32_t codeType);
    virtual MIVEX_STATUS GetCodeType(CModule *m, uint32_t *codeType);
    virtual MIVEX_STATUS SetClkSource(CModule *m, uint32_t source);
    virtual MIVEX_STATUS GetClkSource(CModule *m, uint32_t *source);
    virtual MIVEX_STATUS SetClkValue(CModule *m, uint32_t source, double *value);
    virtual MIVEX_STATUS GetClkValue(CModule *m, uint32_t source, double *value);
    virtual MIVEX_STATUS SetRate(CModule *m, double *rate, uint32_t source, double clock);
    virtual MIVEX_STATUS GetRate(CModule *m, double *rate, double clock);
    virtual MIVEX_STATUS SetBias(CModule *m, double *bias, uint32_t ch);
    virtual MIVEX_STATUS GetBias(CModule *m, double *bias, uint32_t ch);
    virtual MIVEX_STATUS SetChanOption(CModule *m, double *value, uint32_t ch);
    virtual MIVEX_STATUS GetChanOption(CModule *m, double *value, uint32_t ch);
    virtual MIVEX_STATUS SetGainTuning(CModule *m, double *value, uint32_t ch);
    virtual MIVEX_STATUS GetGainTuning(CModule *m, double *value, uint32_t ch);
    virtual MIVEX_STATUS SetDcCoupling(CModule *m, uint32_t value, uint32_t ch);
    virtual MIVEX_STATUS GetDcCoupling(CModule *m, uint32_t *value, uint32_t ch);
    virtual MIVEX_STATUS SetInpFilter(CModule *m, uint32_t value, uint32_t ch);
    virtual MIVEX_STATUS GetInpFilter(CModule *m, uint32_t *value, uint32_t ch);
    virtual MIVEX_STATUS SetInpResist(CModule *m, uint32_t value, uint32_t ch);
    virtual MIVEX_STATUS GetInpResist(CModule *m, uint32_t *value, uint32_t ch);
    // The record is an AdcStartMode for the generic service, a MivexStartMode for the board.
    virtual MIVEX_STATUS SetStartMode(CModule *m, void *record);
    virtual MIVEX_STATUS GetStartMode(CModule *m, void *record);
    virtual MIVEX_STATUS SetTitleMode(CModule *m, AdcTitleMode *mode);
    virtual MIVEX_STATUS GetTitleMode(CModule *m, AdcTitleMode *mode);
    virtual MIVEX_STATUS SetPretrigMode(CModule *m, AdcPretrigMode *mode);
    virtual MIVEX_STATUS GetPretrigMode(CModule *m, AdcPretrigMode *mode);
    virtual MIVEX_STATUS GetReg20A(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS SetIntOption(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS GetIntOption(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS SetCtrlBit6(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS GetCtrlBit6(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS SetRealOptionA(CModule *m, double *value);
    virtual MIVEX_STATUS GetRealOptionA(CModule *m, double *value);
    virtual MIVEX_STATUS SetRealOptionB(CModule *m, double *value);
    virtual MIVEX_STATUS GetRealOptionB(CModule *m, double *value);
    virtual MIVEX_STATUS SetClkInv(CModule *m, uint32_t value);
    virtual MIVEX_STATUS GetClkInv(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS SetAllParams(CModule *m, void *record);
    virtual MIVEX_STATUS GetAllParams(CModule *m, void *record);
    virtual MIVEX_STATUS SetStartClkSl(CModule *m, uint32_t value);
    virtual MIVEX_STATUS GetStartClkSl(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS SetReg23Bit9(CModule *m, uint32_t value);
    virtual MIVEX_STATUS GetReg23Bit9(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS SetCtrlFlag(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS GetCtrlFlag(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS SetGain(CModule *m, double *gain, uint32_t ch);
    virtual MIVEX_STATUS GetGain(CModule *m, double *gain, uint32_t ch);
    virtual MIVEX_STATUS SetInpRange(CModule *m, double *range, uint32_t ch);
    virtual MIVEX_STATUS GetInpRange(CModule *m, double *range, uint32_t ch);
    virtual MIVEX_STATUS SetReg9Bit7(CModule *m, uint32_t value);
    virtual MIVEX_STATUS GetReg9Bit7(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS SetSpecific(CModule *m, AdcSpecific *specific);
    virtual MIVEX_STATUS GetSpecific(CModule *m, AdcSpecific *specific);
    virtual MIVEX_STATUS SetReg9Code(CModule *m, uint32_t value);
    virtual MIVEX_STATUS GetReg9Code(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS SetCnt(CModule *m, uint32_t counter, AdcCounter *cnt);
    virtual MIVEX_STATUS GetCnt(CModule *m, uint32_t counter, AdcCounter *cnt);
    virtual MIVEX_STATUS ExecOption(CModule *m);
    virtual MIVEX_STATUS SetTitleData(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS GetTitleData(CModule *m, uint32_t *value);
    virtual MIVEX_STATUS AfterReset(CModule *m);
    virtual MIVEX_STATUS PulseCtrlBit1(CModule *m);
    virtual MIVEX_STATUS SetReg208(CModule *m, uint32_t value);
    virtual MIVEX_STATUS GetReg208(CModule *m, uint32_t *value);

    int32_t AdcBlock() const { return adcBlock_; }
    int32_t MainBlock() const { return mainBlock_; }
    // The parameter block in the shared block, or null before binding.
    SrvParamBlock *Params() const { return static_cast<SrvParamBlock *>(View()); }

protected:
    // The generic settings keys over an open file, which the caller commits: a board service
    // runs them first within its own single pass over the file.
    void ReadSettingsKeys(CModule *m, platform::Profile &ini, const char *section);
    void WriteSettingsKeys(CModule *m, platform::Profile &ini, const char *section);
    // Runs work(ini) over the settings file after the checks of every settings command: a null
    // path or section, or for a save a section name no file line can hold, is STATUS_BAD_ARG; an
    // unbound service STATUS_FAILED.
    template <typename Work>
    MIVEX_STATUS OnSettingsFile(const char *path, const char *section, platform::Profile::Access access, Work work) {
        if (path == nullptr || section == nullptr) return STATUS_BAD_ARG;
        if (access == platform::Profile::Access::Save && !platform::IsOneLine(section)) return STATUS_BAD_ARG;
        if (Params() == nullptr) return STATUS_FAILED;
        platform::Profile ini(path, access);
        return work(ini);
    }

    // Register access through the module: one RegAccess call each, statuses not examined.
    uint32_t ReadReg(CModule *m, int32_t block, uint32_t reg);
    void WriteReg(CModule *m, int32_t block, uint32_t reg, uint32_t value);
    // Read-modify-write: replaces `field` with the low bits of value, keeps the other bits.
    void UpdateReg(CModule *m, int32_t block, RegField field, uint32_t value);
    void UpdateReg(CModule *m, int32_t block, FieldValue constant) {
        UpdateReg(m, block, constant.field, constant.value);
    }
    uint32_t ReadField(CModule *m, int32_t block, RegField field);
    // The block's status word (register-access command 0 on register 0).
    uint32_t ReadStatus(CModule *m, int32_t block);
    // Loads one eight-bit DAC through the main block's DAC load register.
    void LoadDac(CModule *m, uint32_t dac, uint8_t code);
    // The master rule, evaluated afresh: the ADC block if its master bit is set, else the
    // main block if its master bit is set; false when neither is master.
    bool FindMaster(CModule *m, int32_t *block);
    bool AdcIsMaster(CModule *m);
    // The input bits of register 22, one per channel 0 to 3 and kind.
    using InputBit = RegField (*)(uint32_t ch);
    MIVEX_STATUS SetInputBit(CModule *m, InputBit bit, uint32_t value, uint32_t ch);
    MIVEX_STATUS GetInputBit(CModule *m, InputBit bit, uint32_t *value, uint32_t ch);
    // Reads the clock source, its frequency and, when `rate` is given, the sampling rate at that
    // frequency, in this order, each into the caller's value; the status is that of the last
    // read. ClockForm::Generic runs the generic operations whatever the class.
    enum class ClockForm { Virtual, Generic };
    MIVEX_STATUS ReadClock(CModule *m, ClockForm form, uint32_t *source, double *clock, double *rate);
    // Bytes per FIFO word (0 for a width below 8) and the pretrigger depth in FIFO words.
    uint32_t FifoWordBytes(CModule *m);
    uint32_t PretrigDepth(CModule *m);
    // (high register << 16) | low 16 bits of the low register.
    uint32_t JoinHalves(CModule *m, uint32_t lowReg, uint32_t highReg);

    int32_t adcBlock_ = 0;
    int32_t mainBlock_ = -1;

private:
    // The command table (base commands first), built once; in commands.cpp.
    static CommandTable Commands();

    // The adapters of the command table, one instantiation per operation. Each unpacks the
    // argument record as the operation takes it and packs back what took effect; with
    // kStatusZero the command returns STATUS_OK whatever the operation returned.
    template <auto Op, bool kStatusZero = false>
    MIVEX_STATUS CmdValue(CModule *m, uint32_t *reply, uint32_t code, void *arg); // word by value
    template <auto Op, bool kStatusZero = false>
    MIVEX_STATUS CmdGet(CModule *m, uint32_t *reply, uint32_t code, void *arg); // word out
    template <auto Op>
    MIVEX_STATUS CmdWordCopy(CModule *m, uint32_t *reply, uint32_t code, void *arg); // word in, not back
    template <auto Op>
    MIVEX_STATUS CmdRecord(CModule *m, uint32_t *reply, uint32_t code, void *arg); // record as it is
    template <auto Op, bool kStatusZero = false>
    MIVEX_STATUS CmdChannel(CModule *m, uint32_t *reply, uint32_t code, void *arg); // double + channel
    template <auto Op>
    MIVEX_STATUS CmdChannelBit(CModule *m, uint32_t *reply, uint32_t code, void *arg); // as an integer
    template <auto Op>
    MIVEX_STATUS CmdDouble(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    template <auto Op, uint32_t kCounter>
    MIVEX_STATUS CmdCounter(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    template <auto Op, bool kStatusZero = false>
    MIVEX_STATUS CmdNoArg(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdReserved(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    // Commands that do their own work.
    MIVEX_STATUS CmdSetFormat(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdGetFormat(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdRate(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdSetClkMode(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdGetClkMode(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdSetSyncMode(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdGetSyncMode(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdSettings(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdPages(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdEnable(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdGetStatus(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdSetDirect(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdGetReg209(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    MIVEX_STATUS CmdGetReg210(CModule *m, uint32_t *reply, uint32_t code, void *arg);
    // Channel check of the channel-record commands: null record, unbound service, channel
    // not below the channel count.
    MIVEX_STATUS CheckChannel(const void *arg);
};

} // namespace mivex
