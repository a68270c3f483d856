// The ADC command set: one table row per command code pointing at its handler, the adapters
// that unpack and repack the argument records for the operations, and the commands that touch
// registers themselves.
#include <array>
#include <cstring>

#include "adc/adc_srv.h"
#include "adc/dac.h"
#include "adc/pages.h"
#include "adc/rounding.h"
#include "mivex/registers.hpp"
#include "service/module.h"
#include "service/text.h"

namespace mivex {

namespace {

constexpr uint32_t kSet = 0;
// The flag does not follow the command's name everywhere: ADC_WRITE_SETTINGS is a kGet row and
// ADC_READ_SETTINGS a kSet row.
constexpr uint32_t kGet = kCmdQuery;
// Given as the last template argument of a row, this makes the command report STATUS_OK whatever
// its operation returned.
constexpr bool kStatusZero = true;
// Must equal the number of rows in Commands(). Too small does not compile; too large leaves
// zero-filled entries at the end, which break the ascending order checked there.
constexpr size_t kAdcCommandCount = 89;

// A table row: the handler is a template argument, so that its conversion to the base class's
// member pointer is a constant.
template <uint32_t kCode, uint32_t kFlags, MIVEX_STATUS (CAdcSrv::*kHandler)(CModule *, uint32_t *, uint32_t, void *)>
constexpr CMD_ENTRY Row() {
    // A handler of the derived class is stored as a base class member pointer. Calling it is valid
    // only on an object that really is a CAdcSrv, which holds because the CAdcSrv constructor
    // passes the table for its own object.
    return CMD_ENTRY{kCode, kFlags, static_cast<CommandHandler>(kHandler)};
}

// The record-taking operations, by their signature.
template <typename R>
MIVEX_STATUS CallWithRecord(CAdcSrv &s, MIVEX_STATUS (CAdcSrv::*op)(CModule *, R *), CModule *m, uint32_t *, uint32_t,
                            void *arg) {
    // R is deduced from the operation's signature, so the operation named in a table row alone
    // decides which record type the caller's buffer is taken for. CmdRecord has already rejected
    // null.
    return (s.*op)(m, static_cast<R *>(arg));
}
// GetConfig takes no module, so it does not fit the template above. This overload lets its row use
// CmdRecord like the others, and the module is dropped here.
MIVEX_STATUS CallWithRecord(CAdcSrv &s, MIVEX_STATUS (CAdcSrv::*op)(AdcConfig *), CModule *, uint32_t *, uint32_t,
                            void *arg) {
    return (s.*op)(static_cast<AdcConfig *>(arg));
}

// The channel-bit operations: a set takes the value, a get fills it in.
MIVEX_STATUS CallWithBit(CAdcSrv &s, MIVEX_STATUS (CAdcSrv::*op)(CModule *, uint32_t, uint32_t), CModule *m,
                         uint32_t *value, uint32_t ch) {
    // The setter gets a copy, so *value is unchanged after the call and CmdChannelBit writes the
    // same number back to the record.
    return (s.*op)(m, *value, ch);
}
// Overload resolution on the operation's third parameter picks this form for the getters, so one
// adapter serves both directions.
MIVEX_STATUS CallWithBit(CAdcSrv &s, MIVEX_STATUS (CAdcSrv::*op)(CModule *, uint32_t *, uint32_t), CModule *m,
                         uint32_t *value, uint32_t ch) {
    return (s.*op)(m, value, ch);
}

// Adapters apply this to the operation's status alone. Their own argument checks return earlier,
// so a null argument or a bad channel is still reported by rows that use kStatusZero.
template <bool kStatusZero>
MIVEX_STATUS Outcome(MIVEX_STATUS status) {
    return kStatusZero ? STATUS_OK : status;
}

} // namespace

// Commands() is evaluated before the base class is constructed, so it must not touch any member.
// It draws on nothing but its static table.
CAdcSrv::CAdcSrv(CModule *owner) : CService(owner, Commands()) { attributes_ = kAdcAttributes; }

CAdcSrv::~CAdcSrv() = default;

// The channel limit is the AdcCount of the parameter block: with a count of 4, channel 3 passes
// and 4 gives STATUS_BAD_CHANNEL. The operations test against their own constants as well, so a
// channel has to pass both limits.
MIVEX_STATUS CAdcSrv::CheckChannel(const void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    const SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    return static_cast<const AdcChanValue *>(arg)->channel < p->AdcCount ? STATUS_OK : STATUS_BAD_CHANNEL;
}

// For operations that take their word by value. Nothing is written back, so the caller's word
// keeps the request even if the hardware field holds less of it.
template <auto Op, bool kStatusZero>
MIVEX_STATUS CAdcSrv::CmdValue(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    return Outcome<kStatusZero>((this->*Op)(m, *static_cast<const uint32_t *>(arg)));
}

template <auto Op, bool kStatusZero>
MIVEX_STATUS CAdcSrv::CmdGet(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    // The result starts at 0 and is stored whatever the status, so an operation that fails without
    // writing gives the caller 0 and not the word that was in the buffer.
    uint32_t value = 0;
    const MIVEX_STATUS status = (this->*Op)(m, &value);
    *static_cast<uint32_t *>(arg) = value;
    return Outcome<kStatusZero>(status);
}

template <auto Op>
MIVEX_STATUS CAdcSrv::CmdWordCopy(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    // The operation wants a pointer and may change the word it points to. Working on a copy keeps
    // such a change from reaching the caller, in contrast to CmdDouble and CmdChannel, which copy
    // the result back.
    uint32_t value = *static_cast<const uint32_t *>(arg);
    return (this->*Op)(m, &value);
}

// The operation works directly on the caller's record, so whatever it has written before failing
// stays visible to the caller. The value adapters use a local copy instead.
template <auto Op>
MIVEX_STATUS CAdcSrv::CmdRecord(CModule *m, uint32_t *reply, uint32_t code, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    return CallWithRecord(*this, Op, m, reply, code, arg);
}

// Setters and getters share this adapter, because both take a pointer to the value. A setter finds
// the request there and may replace it with the value achieved, as SetBias and SetGainTuning do.
template <auto Op, bool kStatusZero>
MIVEX_STATUS CAdcSrv::CmdChannel(CModule *m, uint32_t *, uint32_t, void *arg) {
    const MIVEX_STATUS check = CheckChannel(arg);
    if (check != STATUS_OK) return check;
    AdcChanValue *rec = static_cast<AdcChanValue *>(arg);
    double value = rec->value;
    const MIVEX_STATUS status = (this->*Op)(m, &value, rec->channel);
    // Stored before the status is looked at, so a value filled in by an operation that reports
    // STATUS_UNSUPPORTED still arrives, such as the gain of 1.0 from GetGain.
    rec->value = value;
    return Outcome<kStatusZero>(status);
}

template <auto Op>
MIVEX_STATUS CAdcSrv::CmdChannelBit(CModule *m, uint32_t *, uint32_t, void *arg) {
    const MIVEX_STATUS check = CheckChannel(arg);
    if (check != STATUS_OK) return check;
    AdcChanValue *rec = static_cast<AdcChanValue *>(arg);
    // The record carries a double although the operation works on a bit, so the fraction is cut
    // off: 1.7 becomes 1 and 0.9 becomes 0. After a set, the record holds the truncated number.
    uint32_t value = TruncToU32(rec->value);
    const MIVEX_STATUS status = CallWithBit(*this, Op, m, &value, rec->channel);
    rec->value = value;
    return status;
}

template <auto Op>
MIVEX_STATUS CAdcSrv::CmdDouble(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    double value;
    // The buffer is untyped, and memcpy reads a double from it at any alignment. The write below
    // does the same, and it happens whatever the status.
    std::memcpy(&value, arg, sizeof value);
    const MIVEX_STATUS status = (this->*Op)(m, &value);
    std::memcpy(arg, &value, sizeof value);
    return status;
}

// The counter index is fixed by the table row. The delay, acquisition and skip commands therefore
// share SetCnt and GetCnt with indexes 0, 1 and 2, and the caller's record does not choose the
// counter.
template <auto Op, uint32_t kCounter>
MIVEX_STATUS CAdcSrv::CmdCounter(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    (this->*Op)(m, kCounter, static_cast<AdcCounter *>(arg));
    // Nothing the counter operation returns is passed on; a null argument is the one failure this
    // command reports.
    return STATUS_OK;
}

// The argument is ignored, so null is accepted here, unlike in the adapters that read or fill a
// buffer.
template <auto Op, bool kStatusZero>
MIVEX_STATUS CAdcSrv::CmdNoArg(CModule *m, uint32_t *, uint32_t, void *) {
    return Outcome<kStatusZero>((this->*Op)(m));
}

// Reserved codes keep their rows and answer with STATUS_UNSUPPORTED without looking at the
// argument, so a null one gets the same reply.
MIVEX_STATUS CAdcSrv::CmdReserved(CModule *, uint32_t *, uint32_t, void *) { return STATUS_UNSUPPORTED; }

// In the order of the command set; the base commands come first.
CommandTable CAdcSrv::Commands() {
    using S = CAdcSrv;
    // The joined table is built at compile time and has static storage, so its entries outlive
    // every service object. A new command goes in at the place its code demands, with
    // kAdcCommandCount raised by one. Since the base commands come first, the ADC codes must lie
    // above all of theirs.
    static constexpr std::array<CMD_ENTRY, kBaseCommands.size() + kAdcCommandCount> kTable =
        JoinCommands(kBaseCommands, std::array<CMD_ENTRY, kAdcCommandCount>{{
                                        Row<ADC_SET_CHANMASK, kSet, &S::CmdValue<&S::SetChanMask>>(),
                                        Row<ADC_GET_CHANMASK, kGet, &S::CmdGet<&S::GetChanMask>>(),
                                        Row<ADC_SET_GAIN, kSet, &S::CmdChannel<&S::SetGain>>(),
                                        Row<ADC_GET_GAIN, kGet, &S::CmdChannel<&S::GetGain>>(),
                                        Row<ADC_SET_INPRANGE, kSet, &S::CmdChannel<&S::SetInpRange>>(),
                                        Row<ADC_GET_INPRANGE, kGet, &S::CmdChannel<&S::GetInpRange>>(),
                                        Row<ADC_SET_BIAS, kSet, &S::CmdChannel<&S::SetBias, kStatusZero>>(),
                                        Row<ADC_GET_BIAS, kGet, &S::CmdChannel<&S::GetBias, kStatusZero>>(),
                                        Row<ADC_SET_FORMAT, kSet, &S::CmdSetFormat>(),
                                        Row<ADC_GET_FORMAT, kGet, &S::CmdGetFormat>(),
                                        Row<ADC_SET_RATE, kSet, &S::CmdRate>(),
                                        Row<ADC_GET_RATE, kGet, &S::CmdRate>(),
                                        Row<ADC_SET_CLKMODE, kSet, &S::CmdSetClkMode>(),
                                        Row<ADC_GET_CLKMODE, kGet, &S::CmdGetClkMode>(),
                                        Row<ADC_SET_SYNCMODE, kSet, &S::CmdSetSyncMode>(),
                                        Row<ADC_GET_SYNCMODE, kGet, &S::CmdGetSyncMode>(),
                                        Row<ADC_SET_MASTER, kSet, &S::CmdValue<&S::SetMaster>>(),
                                        Row<ADC_GET_MASTER, kGet, &S::CmdGet<&S::GetMaster>>(),
                                        Row<ADC_SET_STARTMODE, kSet, &S::CmdRecord<&S::SetStartMode>>(),
                                        Row<ADC_GET_STARTMODE, kGet, &S::CmdRecord<&S::GetStartMode>>(),
                                        Row<ADC_SET_DELAYCNT, kSet, &S::CmdCounter<&S::SetCnt, 0>>(),
                                        Row<ADC_GET_DELAYCNT, kGet, &S::CmdCounter<&S::GetCnt, 0>>(),
                                        Row<ADC_SET_ACQCNT, kSet, &S::CmdCounter<&S::SetCnt, 1>>(),
                                        Row<ADC_GET_ACQCNT, kGet, &S::CmdCounter<&S::GetCnt, 1>>(),
                                        Row<ADC_SET_SKIPCNT, kSet, &S::CmdCounter<&S::SetCnt, 2>>(),
                                        Row<ADC_GET_SKIPCNT, kGet, &S::CmdCounter<&S::GetCnt, 2>>(),
                                        Row<ADC_SET_INPRESIST, kSet, &S::CmdChannelBit<&S::SetInpResist>>(),
                                        Row<ADC_GET_INPRESIST, kGet, &S::CmdChannelBit<&S::GetInpResist>>(),
                                        Row<ADC_SET_DCCOUPLING, kSet, &S::CmdChannelBit<&S::SetDcCoupling>>(),
                                        Row<ADC_GET_DCCOUPLING, kGet, &S::CmdChannelBit<&S::GetDcCoupling>>(),
                                        Row<ADC_SET_CTRLFLAG, kSet, &S::CmdRecord<&S::SetCtrlFlag>>(),
                                        Row<ADC_GET_CTRLFLAG, kGet, &S::CmdRecord<&S::GetCtrlFlag>>(),
                                        Row<ADC_RESERVED_A20, kSet, &S::CmdReserved>(),
                                        Row<ADC_RESERVED_A21, kGet, &S::CmdReserved>(),
                                        Row<ADC_RESERVED_A22, kSet, &S::CmdReserved>(),
                                        Row<ADC_RESERVED_A23, kGet, &S::CmdReserved>(),
                                        Row<ADC_RESERVED_A24, kSet, &S::CmdReserved>(),
                                        Row<ADC_RESERVED_A25, kGet, &S::CmdReserved>(),
                                        Row<ADC_SET_GAINTUNING, kSet, &S::CmdChannel<&S::SetGainTuning, kStatusZero>>(),
                                        Row<ADC_GET_GAINTUNING, kGet, &S::CmdChannel<&S::GetGainTuning, kStatusZero>>(),
                                        Row<ADC_SET_REG9CODE, kSet, &S::CmdValue<&S::SetReg9Code>>(),
                                        Row<ADC_GET_REG9CODE, kGet, &S::CmdGet<&S::GetReg9Code>>(),
                                        Row<ADC_SET_CHANOPTION, kSet, &S::CmdChannel<&S::SetChanOption, kStatusZero>>(),
                                        Row<ADC_GET_CHANOPTION, kGet, &S::CmdChannel<&S::GetChanOption, kStatusZero>>(),
                                        Row<ADC_SET_INTOPTION, kSet, &S::CmdWordCopy<&S::SetIntOption>>(),
                                        Row<ADC_GET_INTOPTION, kGet, &S::CmdGet<&S::GetIntOption>>(),
                                        Row<ADC_EXEC_OPTION, kSet, &S::CmdNoArg<&S::ExecOption>>(),
                                        Row<ADC_SET_PRETRIGMODE, kSet, &S::CmdRecord<&S::SetPretrigMode>>(),
                                        Row<ADC_GET_PRETRIGMODE, kGet, &S::CmdRecord<&S::GetPretrigMode>>(),
                                        Row<ADC_SET_REALOPTION_A, kSet, &S::CmdDouble<&S::SetRealOptionA>>(),
                                        Row<ADC_GET_REALOPTION_A, kGet, &S::CmdDouble<&S::GetRealOptionA>>(),
                                        Row<ADC_SET_CODETYPE, kSet, &S::CmdValue<&S::SetCodeType>>(),
                                        Row<ADC_GET_CODETYPE, kGet, &S::CmdGet<&S::GetCodeType>>(),
                                        Row<ADC_GET_CONFIG, kGet, &S::CmdRecord<&S::GetConfig>>(),
                                        Row<ADC_WRITE_SETTINGS, kGet, &S::CmdSettings>(),
                                        Row<ADC_READ_SETTINGS, kSet, &S::CmdSettings>(),
                                        Row<ADC_SET_REG9BIT7, kSet, &S::CmdValue<&S::SetReg9Bit7>>(),
                                        Row<ADC_GET_REG9BIT7, kGet, &S::CmdGet<&S::GetReg9Bit7>>(),
                                        Row<ADC_SET_SPECIFIC, kSet, &S::CmdRecord<&S::SetSpecific>>(),
                                        Row<ADC_GET_SPECIFIC, kGet, &S::CmdRecord<&S::GetSpecific>>(),
                                        Row<ADC_SET_CTRLBIT6, kSet, &S::CmdWordCopy<&S::SetCtrlBit6>>(),
                                        Row<ADC_GET_CTRLBIT6, kGet, &S::CmdGet<&S::GetCtrlBit6>>(),
                                        Row<ADC_SET_REALOPTION_B, kSet, &S::CmdDouble<&S::SetRealOptionB>>(),
                                        Row<ADC_GET_REALOPTION_B, kGet, &S::CmdDouble<&S::GetRealOptionB>>(),
                                        Row<ADC_SET_TITLEMODE, kSet, &S::CmdRecord<&S::SetTitleMode>>(),
                                        Row<ADC_GET_TITLEMODE, kGet, &S::CmdRecord<&S::GetTitleMode>>(),
                                        Row<ADC_SET_TITLEDATA, kSet, &S::CmdRecord<&S::SetTitleData>>(),
                                        Row<ADC_GET_TITLEDATA, kGet, &S::CmdRecord<&S::GetTitleData>>(),
                                        Row<ADC_SET_CLKINV, kSet, &S::CmdValue<&S::SetClkInv>>(),
                                        Row<ADC_GET_CLKINV, kGet, &S::CmdGet<&S::GetClkInv>>(),
                                        Row<ADC_SET_INPFILTER, kSet, &S::CmdChannelBit<&S::SetInpFilter>>(),
                                        Row<ADC_GET_INPFILTER, kGet, &S::CmdChannelBit<&S::GetInpFilter>>(),
                                        Row<ADC_SET_ALLPARAMS, kSet, &S::CmdRecord<&S::SetAllParams>>(),
                                        Row<ADC_GET_ALLPARAMS, kGet, &S::CmdRecord<&S::GetAllParams>>(),
                                        Row<ADC_SET_STARTCLKSL, kSet, &S::CmdValue<&S::SetStartClkSl>>(),
                                        Row<ADC_GET_STARTCLKSL, kGet, &S::CmdGet<&S::GetStartClkSl>>(),
                                        Row<ADC_SET_REG23BIT9, kSet, &S::CmdValue<&S::SetReg23Bit9>>(),
                                        Row<ADC_GET_REG23BIT9, kGet, &S::CmdGet<&S::GetReg23Bit9>>(),
                                        Row<ADC_INIT_PAGES, kSet, &S::CmdPages>(),
                                        Row<ADC_PULSE_CTRLBIT1, kSet, &S::CmdNoArg<&S::PulseCtrlBit1, kStatusZero>>(),
                                        Row<ADC_ENABLE, kSet, &S::CmdEnable>(),
                                        Row<ADC_GET_STATUS, kGet, &S::CmdGetStatus>(),
                                        Row<ADC_SET_DIRECT, kSet, &S::CmdSetDirect>(),
                                        Row<ADC_GET_REG208, kGet, &S::CmdGet<&S::GetReg208, kStatusZero>>(),
                                        Row<ADC_GET_REG20A, kGet, &S::CmdGet<&S::GetReg20A, kStatusZero>>(),
                                        Row<ADC_GET_REG209, kGet, &S::CmdGetReg209>(),
                                        Row<ADC_GET_INSTANCEINFO, kGet, &S::GetInstanceInfo>(),
                                        Row<ADC_GET_REG210, kGet, &S::CmdGetReg210>(),
                                        Row<ADC_SET_REG208, kSet, &S::CmdValue<&S::SetReg208, kStatusZero>>(),
                                    }});
    // Checks the joined table, so it catches a duplicate, a misplaced row, a clash with a base
    // command and zero-filled entries left by too high a count.
    static_assert(CodesAscend(kTable), "each code once, in ascending order");
    return CommandTable(kTable);
}

MIVEX_STATUS CAdcSrv::CmdSetFormat(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    UpdateReg(m, adcBlock_, adc_reg::kDataFormat, *static_cast<const uint32_t *>(arg));
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdGetFormat(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    *static_cast<uint32_t *>(arg) = ReadField(m, adcBlock_, adc_reg::kDataFormat);
    return STATUS_OK;
}

// The clock commands need the clock frequencies of the parameter block.
MIVEX_STATUS CAdcSrv::CmdRate(CModule *m, uint32_t *, uint32_t code, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    uint32_t source = 0;
    double clock = 0.0;
    // The virtual form lets a derived class supply its own clock. The null rate asks for source
    // and clock alone, which both directions need: SetRate to choose a divider, GetRate to divide
    // by it.
    ReadClock(m, ClockForm::Virtual, &source, &clock, nullptr);
    double rate;
    std::memcpy(&rate, arg, sizeof rate);
    // One handler serves both rate commands and the code tells them apart. The rate read from the
    // buffer is the request for a set and is overwritten for a get.
    const MIVEX_STATUS status = code == ADC_SET_RATE ? SetRate(m, &rate, source, clock) : GetRate(m, &rate, clock);
    // Copied back whatever the status, so a set returns the rate achieved. If the generic SetRate
    // finds no master, the caller gets the request back unchanged along with
    // STATUS_NOTE_NO_MASTER.
    std::memcpy(arg, &rate, sizeof rate);
    return status;
}

MIVEX_STATUS CAdcSrv::CmdSetClkMode(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    AdcClkMode *rec = static_cast<AdcClkMode *>(arg);
    double clock = rec->value;
    // The frequency is settled before the source is selected, and for a fixed source the caller's
    // figure is replaced by the real one. The command's status comes from SetClkSource alone, so
    // the frequency may already be stored when STATUS_NOTE_NO_MASTER is returned.
    SetClkValue(m, rec->source, &clock);
    rec->value = clock;
    return SetClkSource(m, rec->source);
}

MIVEX_STATUS CAdcSrv::CmdGetClkMode(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    AdcClkMode *rec = static_cast<AdcClkMode *>(arg);
    uint32_t source = 0;
    double clock = rec->value;
    // With no master, the generic GetClkSource reports source 4 and the clock is then the one for
    // that source, so the record is filled in that case too.
    const MIVEX_STATUS status = ReadClock(m, ClockForm::Virtual, &source, &clock, nullptr);
    rec->source = source;
    rec->value = clock;
    return status;
}

MIVEX_STATUS CAdcSrv::CmdSetSyncMode(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    AdcSyncMode *rec = static_cast<AdcSyncMode *>(arg);
    double clock = rec->clock;
    // The steps depend on each other: SetClkValue may correct the clock, and SetRate must divide
    // the corrected one. With a fixed source of 50, a record clock of 100 and a rate of 25, the
    // divider is 2 and not 4.
    SetClkValue(m, rec->source, &clock);
    rec->clock = clock;
    const MIVEX_STATUS status = SetClkSource(m, rec->source);
    // Without a master there is no divider to write, so the command stops here. The record already
    // has the corrected clock but still holds the requested rate.
    if (status != STATUS_OK) return status;
    double rate = rec->rate;
    const MIVEX_STATUS rateStatus = SetRate(m, &rate, rec->source, clock);
    rec->rate = rate;
    return rateStatus;
}

MIVEX_STATUS CAdcSrv::CmdGetSyncMode(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    AdcSyncMode *rec = static_cast<AdcSyncMode *>(arg);
    uint32_t source = 0;
    double clock = rec->clock;
    double rate = rec->rate;
    // Passing a rate makes ReadClock carry on to GetRate, so source, clock and rate come from one
    // pass and the status is that of the rate.
    const MIVEX_STATUS status = ReadClock(m, ClockForm::Virtual, &source, &clock, &rate);
    rec->source = source;
    rec->clock = clock;
    rec->rate = rate;
    return status;
}

// Path and section are copied into terminated buffers: the caller's fields may lack a NUL.
MIVEX_STATUS CAdcSrv::CmdSettings(CModule *m, uint32_t *, uint32_t code, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    const SettingsFileArgs *rec = static_cast<const SettingsFileArgs *>(arg);
    // The buffers take their sizes from the record's fields, so they follow if the record's layout
    // changes.
    char path[sizeof rec->path];
    char section[sizeof rec->section];
    CopyText(path, rec->path);
    CopyText(section, rec->section);
    // Both settings commands share this handler. Every code other than ADC_WRITE_SETTINGS reads
    // the file, so a further row pointing here would need its own test.
    return code == ADC_WRITE_SETTINGS ? WriteSettings(m, path, section) : ReadSettings(m, path, section);
}

MIVEX_STATUS CAdcSrv::CmdPages(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    // The pages get this service and the caller's own record, not a copy, so anything they write
    // to the record is seen by the caller.
    return RunPropertyPages(*this, m, static_cast<PropPagesArgs *>(arg));
}

MIVEX_STATUS CAdcSrv::CmdEnable(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    const uint32_t word = *static_cast<const uint32_t *>(arg);
    const uint32_t control = FieldSet(adc_reg::kEnable, ReadReg(m, adcBlock_, adc_reg::kControl), word);
    WriteReg(m, adcBlock_, adc_reg::kControl, control);
    if (FieldGet(adc_reg::kMaster, control) == 0) UpdateReg(m, mainBlock_, main_reg::kEnable, word);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdGetStatus(CModule *m, uint32_t *, uint32_t, void *arg) {
    // This needs no parameter block, so the status can be read even when Params() returns null.
    if (arg == nullptr) return STATUS_BAD_ARG;
    *static_cast<uint32_t *>(arg) = ReadStatus(m, adcBlock_);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdSetDirect(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    const AdcDirectArgs *words = static_cast<const AdcDirectArgs *>(arg);
    // The values fill the structure in the order of its fields, so that order must be kept. The
    // casts are required because braces do not allow a signed variable to narrow to an unsigned
    // field.
    REG_ACCESS_DIRECT r{static_cast<uint32_t>(Number()),
                        static_cast<uint32_t>(adcBlock_),
                        adc_reg::kDirect,
                        0,
                        words->word0,
                        words->word1};
    // The request lives on the stack and is valid only until this handler returns. The result of
    // the access is not looked at, so the command reports STATUS_OK once the argument is present.
    m->RegAccess(REGCMD_DIRECT, &r);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdGetReg209(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    *static_cast<uint32_t *>(arg) = ReadField(m, adcBlock_, adc_reg::kReg209Value);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdGetReg210(CModule *m, uint32_t *, uint32_t, void *arg) {
    // The value is spread over two registers, and JoinHalves is given the low one first. Swapping
    // the two arguments would exchange the halves of the result.
    if (arg == nullptr) return STATUS_BAD_ARG;
    *static_cast<uint32_t *>(arg) = JoinHalves(m, adc_reg::kReg210Low, adc_reg::kReg210High);
    return STATUS_OK;
}

} // namespace mivex
