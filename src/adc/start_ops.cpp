// Generic start, pretrigger, counter, title and control operations.
#include "adc/adc_srv.h"
#include "adc/constants.h"
#include "adc/dac.h"
#include "mivex/registers.hpp"

namespace mivex {

namespace {

// Counters 0 (start delay), 1 (acquired samples) and 2 (skipped samples).
// A threshold equal to the depth (pretrigger size 0) is moved two FIFO words down.
using board::kEmptyPretrigGap;
// Title sizes of 1 to 7 words are dropped to 0.
using board::kMinTitleWords;

// Puts the six members of the record into v and keeps the other bits. FieldSet cuts each value to
// its field's width, so an oversized member loses its high bits instead of spilling into a
// neighbour.
uint32_t PlaceStart(uint32_t v, const AdcStartMode &r) {
    using namespace start_reg;
    v = FieldSet(kStartSource, v, static_cast<uint32_t>(r.startSource));
    v = FieldSet(kStartInverting, v, static_cast<uint32_t>(r.startInverting));
    v = FieldSet(kStartMode, v, static_cast<uint32_t>(r.startMode));
    v = FieldSet(kStopSource, v, static_cast<uint32_t>(r.stopSource));
    v = FieldSet(kStopInverting, v, static_cast<uint32_t>(r.stopInverting));
    return FieldSet(kRestart, v, static_cast<uint32_t>(r.restart));
}

// The start register of a block that follows the base module's start.
uint32_t FollowerStart(uint32_t v) {
    using namespace start_reg;
    // The restart field is the one start field not replaced here, so it stays as the caller's word
    // has it.
    v = FieldSet(kStartSource, v, kFollowSource);
    v = FieldSet(kStartInverting, v, 0);
    v = FieldSet(kStartMode, v, kFollowMode);
    v = FieldSet(kStopSource, v, 0);
    return FieldSet(kStopInverting, v, 0);
}

} // namespace

MIVEX_STATUS CAdcSrv::SetStartMode(CModule *m, void *record) {
    using namespace start_reg;
    const AdcStartMode &mode = *static_cast<const AdcStartMode *>(record);
    if (AdcIsMaster(m)) {
        WriteReg(m, adcBlock_, adc_reg::kStart, PlaceStart(ReadReg(m, adcBlock_, adc_reg::kStart), mode));
        return STATUS_OK;
    }
    const bool baseMaster = ReadField(m, mainBlock_, main_reg::kMaster) != 0;
    uint32_t v = PlaceStart(ReadReg(m, mainBlock_, main_reg::kStart), mode);
    if (!baseMaster)
        v = FieldSet(kStartSource, v, kFollowSource);
    else if (FieldGet(kRestart, v) != 0)
        v = FieldSet(kStopSource, v, kRestartStopSource);
    WriteReg(m, mainBlock_, main_reg::kStart, v);
    WriteReg(m, adcBlock_, adc_reg::kStart, FollowerStart(v));
    return STATUS_OK;
}

// Reads the register that SetStartMode places the record in for the current master state. The
// result is what the device holds, which can differ from the record last set where a source was
// forced.
MIVEX_STATUS CAdcSrv::GetStartMode(CModule *m, void *record) {
    using namespace start_reg;
    AdcStartMode &mode = *static_cast<AdcStartMode *>(record);
    const uint32_t v =
        AdcIsMaster(m) ? ReadReg(m, adcBlock_, adc_reg::kStart) : ReadReg(m, mainBlock_, main_reg::kStart);
    mode.startSource = static_cast<int32_t>(FieldGet(kStartSource, v));
    mode.startInverting = static_cast<int32_t>(FieldGet(kStartInverting, v));
    mode.startMode = static_cast<int32_t>(FieldGet(kStartMode, v));
    mode.stopSource = static_cast<int32_t>(FieldGet(kStopSource, v));
    mode.stopInverting = static_cast<int32_t>(FieldGet(kStopInverting, v));
    mode.restart = static_cast<int32_t>(FieldGet(kRestart, v));
    return STATUS_OK;
}

uint32_t CAdcSrv::FifoWordBytes(CModule *m) { return BytesPerFifoWord(ReadReg(m, adcBlock_, adc_reg::kFifoWidth)); }

uint32_t CAdcSrv::PretrigDepth(CModule *m) {
    const uint32_t depth = ReadReg(m, adcBlock_, adc_reg::kPretrigDepth);
    // A pretrigger depth register that reads 0 means the FIFO depth is used instead.
    return depth != 0 ? depth : ReadReg(m, adcBlock_, adc_reg::kFifoDepth);
}

// The hardware threshold counts from the other end: it is the depth minus the pretrigger size,
// both in FIFO words. With a depth of 1024, a size of 100 FIFO words gives a threshold of 924. The
// flags are written first, then the threshold, and mode->size comes back as the size in force.
MIVEX_STATUS CAdcSrv::SetPretrigMode(CModule *m, AdcPretrigMode *mode) {
    uint32_t ctrl = ReadReg(m, adcBlock_, adc_reg::kPretrigControl);
    ctrl = FieldSet(adc_reg::kPretrigEnable, ctrl, static_cast<uint32_t>(mode->enable));
    ctrl = FieldSet(adc_reg::kPretrigFlagA, ctrl, static_cast<uint32_t>(mode->flagA));
    ctrl = FieldSet(adc_reg::kPretrigFlagB, ctrl, static_cast<uint32_t>(mode->flagB));
    WriteReg(m, adcBlock_, adc_reg::kPretrigControl, ctrl);
    const uint32_t bytes = FifoWordBytes(m);
    const uint32_t depth = PretrigDepth(m);
    uint32_t threshold = depth - WordsToFifo(mode->size, bytes);
    // Reached with size 0, or with a size that converts to no FIFO words. A depth of 1024 then
    // gives 1022.
    if (threshold == depth) threshold = depth - kEmptyPretrigGap;
    WriteReg(m, adcBlock_, adc_reg::kPretrigThreshold, threshold);
    // Worked out from the threshold written, so the caller sees the effect of the conversion and
    // of the gap: a requested 0 comes back as two FIFO words' worth of data.
    mode->size = FifoToWords(depth - threshold, bytes);
    return STATUS_OK;
}

// Undoes the threshold arithmetic of SetPretrigMode. Both must take the depth from PretrigDepth,
// or a size would not survive a set and get.
MIVEX_STATUS CAdcSrv::GetPretrigMode(CModule *m, AdcPretrigMode *mode) {
    const uint32_t ctrl = ReadReg(m, adcBlock_, adc_reg::kPretrigControl);
    mode->enable = static_cast<int32_t>(FieldGet(adc_reg::kPretrigEnable, ctrl));
    mode->flagA = static_cast<int32_t>(FieldGet(adc_reg::kPretrigFlagA, ctrl));
    mode->flagB = static_cast<int32_t>(FieldGet(adc_reg::kPretrigFlagB, ctrl));
    const uint32_t bytes = FifoWordBytes(m);
    const uint32_t depth = PretrigDepth(m);
    mode->size = FifoToWords(depth - ReadReg(m, adcBlock_, adc_reg::kPretrigThreshold), bytes);
    return STATUS_OK;
}

// Counter numbers above 2 name no register: refused before any access.
MIVEX_STATUS CAdcSrv::SetCnt(CModule *m, uint32_t counter, AdcCounter *cnt) {
    if (counter >= kCounters) return STATUS_BAD_ARG;
    UpdateReg(m, adcBlock_, adc_reg::CounterEnable(counter), static_cast<uint32_t>(cnt->enable));
    const uint32_t bytes = FifoWordBytes(m);
    const uint32_t fifoWords = WordsToFifo(cnt->count, bytes);
    WriteReg(m, adcBlock_, adc_reg::kCounterBase + counter, fifoWords);
    cnt->count = FifoToWords(fifoWords, bytes);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetCnt(CModule *m, uint32_t counter, AdcCounter *cnt) {
    if (counter >= kCounters) return STATUS_BAD_ARG;
    cnt->enable = static_cast<int32_t>(ReadField(m, adcBlock_, adc_reg::CounterEnable(counter)));
    const uint32_t bytes = FifoWordBytes(m);
    cnt->count = FifoToWords(ReadReg(m, adcBlock_, adc_reg::kCounterBase + counter), bytes);
    return STATUS_OK;
}

// Enable flag and size share one register, so both are placed in a single word and written once.
// The size is given in 32-bit words and stored in FIFO words.
MIVEX_STATUS CAdcSrv::SetTitleMode(CModule *m, AdcTitleMode *mode) {
    const uint32_t bytes = FifoWordBytes(m);
    uint32_t v = ReadReg(m, adcBlock_, adc_reg::kTitle);
    v = FieldSet(adc_reg::kTitleEnable, v, static_cast<uint32_t>(mode->enable));
    // Done before the conversion because the limit is in 32-bit words: 5 becomes 0, while 0 and 8
    // pass unchanged.
    if (mode->size != 0 && mode->size < kMinTitleWords) mode->size = 0;
    v = FieldSet(adc_reg::kTitleSize, v, WordsToFifo(mode->size, bytes));
    WriteReg(m, adcBlock_, adc_reg::kTitle, v);
    // Taken from the field rather than from the request, so a size too large for the field is
    // reported as cut to its width.
    mode->size = FifoToWords(FieldGet(adc_reg::kTitleSize, v), bytes);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetTitleMode(CModule *m, AdcTitleMode *mode) {
    const uint32_t bytes = FifoWordBytes(m);
    const uint32_t v = ReadReg(m, adcBlock_, adc_reg::kTitle);
    mode->enable = static_cast<int32_t>(FieldGet(adc_reg::kTitleEnable, v));
    mode->size = FifoToWords(FieldGet(adc_reg::kTitleSize, v), bytes);
    return STATUS_OK;
}

// The word is split over two registers, low part first; GetTitleData puts it together again
// through JoinHalves.
MIVEX_STATUS CAdcSrv::SetTitleData(CModule *m, uint32_t *value) {
    WriteReg(m, adcBlock_, adc_reg::kTitleDataLow, FieldGet(kLowHalf, *value));
    WriteReg(m, adcBlock_, adc_reg::kTitleDataHigh, FieldGet(kHighHalf, *value));
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetTitleData(CModule *m, uint32_t *value) {
    *value = JoinHalves(m, adc_reg::kTitleDataLow, adc_reg::kTitleDataHigh);
    return STATUS_OK;
}

uint32_t CAdcSrv::JoinHalves(CModule *m, uint32_t lowReg, uint32_t highReg) {
    const uint32_t low = FieldGet(kLowHalf, ReadReg(m, adcBlock_, lowReg));
    return FieldSet(kHighHalf, low, ReadReg(m, adcBlock_, highReg));
}

// The joined value is doubled in 32-bit arithmetic: 100 is returned as 200, and the top bit of the
// joined word is lost.
MIVEX_STATUS CAdcSrv::GetReg20A(CModule *m, uint32_t *value) {
    *value = JoinHalves(m, adc_reg::kReg20ALow, adc_reg::kReg20AHigh) * 2u;
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetCtrlBit6(CModule *m, uint32_t *value) {
    UpdateReg(m, adcBlock_, adc_reg::kCtrlBit6, *value);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetCtrlBit6(CModule *m, uint32_t *value) {
    *value = ReadField(m, adcBlock_, adc_reg::kCtrlBit6);
    return STATUS_OK;
}

// Both writes come from a single read, so the other control bits stay the same through the pulse.
// The field ends at 0 even if it was already 1 before the call.
MIVEX_STATUS CAdcSrv::PulseCtrlBit1(CModule *m) {
    const uint32_t v = ReadReg(m, adcBlock_, adc_reg::kControl);
    WriteReg(m, adcBlock_, adc_reg::kControl, FieldSet(adc_reg::kPulse, v, 1));
    WriteReg(m, adcBlock_, adc_reg::kControl, FieldSet(adc_reg::kPulse, v, 0));
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetStartClkSl(CModule *m, uint32_t value) {
    UpdateReg(m, adcBlock_, adc_reg::kStartClkSl, value != 0 ? 1u : 0u);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetStartClkSl(CModule *m, uint32_t *value) {
    *value = ReadField(m, adcBlock_, adc_reg::kStartClkSl);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetReg23Bit9(CModule *m, uint32_t value) {
    UpdateReg(m, adcBlock_, adc_reg::kReg23Bit9, value != 0 ? 1u : 0u);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetReg23Bit9(CModule *m, uint32_t *value) {
    *value = ReadField(m, adcBlock_, adc_reg::kReg23Bit9);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetReg9Bit7(CModule *m, uint32_t value) {
    UpdateReg(m, adcBlock_, adc_reg::kReg9Bit7, value);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetReg9Bit7(CModule *m, uint32_t *value) {
    *value = ReadField(m, adcBlock_, adc_reg::kReg9Bit7);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetReg9Code(CModule *m, uint32_t value) {
    UpdateReg(m, adcBlock_, adc_reg::kReg9Code, value);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetReg9Code(CModule *m, uint32_t *value) {
    *value = ReadField(m, adcBlock_, adc_reg::kReg9Code);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::SetReg208(CModule *m, uint32_t value) {
    // Replaces the whole register, with no read first.
    WriteReg(m, adcBlock_, adc_reg::kReg208, value);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetReg208(CModule *m, uint32_t *value) {
    *value = ReadReg(m, adcBlock_, adc_reg::kReg208);
    return STATUS_OK;
}

// A subcode other than ADC_SPECIFIC_REG207 is ignored and still reports STATUS_OK. The pointer is
// checked only for the subcode that uses it, and must then point to a 32-bit word.
MIVEX_STATUS CAdcSrv::SetSpecific(CModule *m, AdcSpecific *specific) {
    if (specific->subCode != ADC_SPECIFIC_REG207) return STATUS_OK;
    if (specific->value == nullptr) return STATUS_BAD_ARG;
    WriteReg(m, adcBlock_, adc_reg::kSpecific, *static_cast<const uint32_t *>(specific->value));
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::GetSpecific(CModule *, AdcSpecific *) { return STATUS_UNSUPPORTED; }

// The caller's value is cleared even though this is a setter, so the request does not look
// accepted to code that reads it back.
MIVEX_STATUS CAdcSrv::SetIntOption(CModule *, uint32_t *value) {
    *value = 0;
    return STATUS_UNSUPPORTED;
}

MIVEX_STATUS CAdcSrv::GetIntOption(CModule *, uint32_t *value) {
    *value = 0;
    return STATUS_UNSUPPORTED;
}

// Unlike the integer options, the real options leave the caller's value untouched.
MIVEX_STATUS CAdcSrv::SetRealOptionA(CModule *, double *) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcSrv::GetRealOptionA(CModule *, double *) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcSrv::SetRealOptionB(CModule *, double *) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcSrv::GetRealOptionB(CModule *, double *) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcSrv::SetClkInv(CModule *, uint32_t) { return STATUS_UNSUPPORTED; }

// Gives a defined 0 along with the refusal, for callers that use the value without checking the
// status.
MIVEX_STATUS CAdcSrv::GetClkInv(CModule *, uint32_t *value) {
    *value = 0;
    return STATUS_UNSUPPORTED;
}

// The base class refuses whole-configuration records; CAdcMivexSrv has its own versions of this
// pair.
MIVEX_STATUS CAdcSrv::SetAllParams(CModule *, void *) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcSrv::GetAllParams(CModule *, void *) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcSrv::SetCtrlFlag(CModule *, uint32_t *) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcSrv::GetCtrlFlag(CModule *, uint32_t *) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcSrv::ExecOption(CModule *) { return STATUS_UNSUPPORTED; }

} // namespace mivex
