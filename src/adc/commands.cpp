// The ADC command set: one table row per command code, a handful of adapters that unpack and
// repack the argument records, and the commands that touch registers themselves.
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

namespace adc_commands {

// How a command's record is handed to its operation (see the command table).
enum class Pattern : uint8_t {
    V,  // word by value
    V0, // word by value, status 0
    G,  // local out, copied into the word
    G0, // local out, copied into the word, status 0
    S,  // word copied into a local, nothing written back
    P,  // record address unchanged
    C,  // channel record: double and channel
    C0, // channel record, status 0 after the channel check
    B,  // channel record, double carried as a 32-bit integer
    D,  // double through a local
    K,  // counter number of the row and the record
    N,  // no argument
    N0, // no argument, status 0
    U,  // reserved: nothing happens
    X,  // the row's handler does the work
};

constexpr uint32_t kSet = 0;
constexpr uint32_t kGet = kCmdQuery;

// The operation of a table row, as one of the signatures the operations have.
using ValueOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, uint32_t);
using WordOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, uint32_t *);
using ChanOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, double *, uint32_t);
using ChanBitSetOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, uint32_t, uint32_t);
using ChanBitGetOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, uint32_t *, uint32_t);
using RecordOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, void *);
using PretrigOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, AdcPretrigMode *);
using TitleOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, AdcTitleMode *);
using SpecificOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, AdcSpecific *);
using ConfigOp = MIVEX_STATUS (CAdcSrv::*)(AdcConfig *);
using CountOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, uint32_t, AdcCounter *);
using DoubleOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, double *);
using NoArgOp = MIVEX_STATUS (CAdcSrv::*)(CModule *);
using HandlerOp = MIVEX_STATUS (CAdcSrv::*)(CModule *, uint32_t *, uint32_t, void *);

enum class Kind : uint8_t {
    None,
    Value,
    Word,
    Chan,
    ChanBitSet,
    ChanBitGet,
    Record,
    Pretrig,
    Title,
    Specific,
    Config,
    Count,
    Double,
    NoArg,
    Handler
};

struct Operation {
    Kind kind;
    union {
        bool none;
        ValueOp value;
        WordOp word;
        ChanOp chan;
        ChanBitSetOp chanBitSet;
        ChanBitGetOp chanBitGet;
        RecordOp record;
        PretrigOp pretrig;
        TitleOp title;
        SpecificOp specific;
        ConfigOp config;
        CountOp count;
        DoubleOp dbl;
        NoArgOp noArg;
        HandlerOp handler;
    };
    constexpr Operation() : kind(Kind::None), none(false) {}
    constexpr Operation(ValueOp op) : kind(Kind::Value), value(op) {}
    constexpr Operation(WordOp op) : kind(Kind::Word), word(op) {}
    constexpr Operation(ChanOp op) : kind(Kind::Chan), chan(op) {}
    constexpr Operation(ChanBitSetOp op) : kind(Kind::ChanBitSet), chanBitSet(op) {}
    constexpr Operation(ChanBitGetOp op) : kind(Kind::ChanBitGet), chanBitGet(op) {}
    constexpr Operation(RecordOp op) : kind(Kind::Record), record(op) {}
    constexpr Operation(PretrigOp op) : kind(Kind::Pretrig), pretrig(op) {}
    constexpr Operation(TitleOp op) : kind(Kind::Title), title(op) {}
    constexpr Operation(SpecificOp op) : kind(Kind::Specific), specific(op) {}
    constexpr Operation(ConfigOp op) : kind(Kind::Config), config(op) {}
    constexpr Operation(CountOp op) : kind(Kind::Count), count(op) {}
    constexpr Operation(DoubleOp op) : kind(Kind::Double), dbl(op) {}
    constexpr Operation(NoArgOp op) : kind(Kind::NoArg), noArg(op) {}
    constexpr Operation(HandlerOp op) : kind(Kind::Handler), handler(op) {}
};

struct Row {
    uint32_t code;
    uint32_t flags;
    Pattern pattern;
    Operation op;
    uint32_t counter; // pattern K only
};

} // namespace adc_commands

using adc_commands::kGet;
using adc_commands::kSet;
using adc_commands::Pattern;

struct AdcCommands {
    using Row = adc_commands::Row;
    using S = CAdcSrv;
    static constexpr size_t kCount = 89;
    static const Row kRows[kCount];

    static constexpr uint32_t kFirstCode = ADC_SET_CHANMASK;
    static constexpr uint32_t kCodeSpan = ADC_SET_REG208 - kFirstCode + 1;
    static constexpr uint8_t kNoRow = 0xFF;

    // Row index by code - kFirstCode; kNoRow for the codes the set leaves out.
    static constexpr std::array<uint8_t, kCodeSpan> BuildIndex() {
        std::array<uint8_t, kCodeSpan> index{};
        for (auto &i : index) i = kNoRow;
        for (size_t r = 0; r < kCount; ++r) index[kRows[r].code - kFirstCode] = static_cast<uint8_t>(r);
        return index;
    }
    static const std::array<uint8_t, kCodeSpan> kIndex;

    static const Row *Find(uint32_t code) {
        const uint32_t offset = code - kFirstCode;
        if (offset >= kCodeSpan || kIndex[offset] == kNoRow) return nullptr;
        return &kRows[kIndex[offset]];
    }

    static CommandHandler HandlerOf(const Row &row) {
        switch (row.pattern) {
        case Pattern::V:
        case Pattern::V0:
            return static_cast<CommandHandler>(&S::CmdValue);
        case Pattern::G:
        case Pattern::G0:
            return static_cast<CommandHandler>(&S::CmdGet);
        case Pattern::S:
            return static_cast<CommandHandler>(&S::CmdWordCopy);
        case Pattern::P:
            return static_cast<CommandHandler>(&S::CmdRecord);
        case Pattern::C:
        case Pattern::C0:
            return static_cast<CommandHandler>(&S::CmdChannel);
        case Pattern::B:
            return static_cast<CommandHandler>(&S::CmdChannelBit);
        case Pattern::D:
            return static_cast<CommandHandler>(&S::CmdDouble);
        case Pattern::K:
            return static_cast<CommandHandler>(&S::CmdCounter);
        case Pattern::N:
        case Pattern::N0:
            return static_cast<CommandHandler>(&S::CmdNoArg);
        case Pattern::U:
            return static_cast<CommandHandler>(&S::CmdReserved);
        case Pattern::X:
            return static_cast<CommandHandler>(row.op.handler);
        }
        return static_cast<CommandHandler>(&S::CmdReserved);
    }

    // One static record per command, built from the table on first use.
    static const std::array<CMD_ENTRY, kCount> &Entries() {
        static const std::array<CMD_ENTRY, kCount> entries = [] {
            std::array<CMD_ENTRY, kCount> built{};
            for (size_t r = 0; r < kCount; ++r)
                built[r] = CMD_ENTRY{kRows[r].code, kRows[r].flags, HandlerOf(kRows[r])};
            return built;
        }();
        return entries;
    }

    static bool ReturnsZero(adc_commands::Pattern p) {
        return p == Pattern::V0 || p == Pattern::G0 || p == Pattern::C0 || p == Pattern::N0;
    }
};

constexpr AdcCommands::Row AdcCommands::kRows[AdcCommands::kCount] = {
    {ADC_SET_CHANMASK, kSet, Pattern::V, &S::SetChanMask, 0},
    {ADC_GET_CHANMASK, kGet, Pattern::G, &S::GetChanMask, 0},
    {ADC_SET_GAIN, kSet, Pattern::C, &S::SetGain, 0},
    {ADC_GET_GAIN, kGet, Pattern::C, &S::GetGain, 0},
    {ADC_SET_INPRANGE, kSet, Pattern::C, &S::SetInpRange, 0},
    {ADC_GET_INPRANGE, kGet, Pattern::C, &S::GetInpRange, 0},
    {ADC_SET_BIAS, kSet, Pattern::C0, &S::SetBias, 0},
    {ADC_GET_BIAS, kGet, Pattern::C0, &S::GetBias, 0},
    {ADC_SET_FORMAT, kSet, Pattern::X, &S::CmdSetFormat, 0},
    {ADC_GET_FORMAT, kGet, Pattern::X, &S::CmdGetFormat, 0},
    {ADC_SET_RATE, kSet, Pattern::X, &S::CmdRate, 0},
    {ADC_GET_RATE, kGet, Pattern::X, &S::CmdRate, 0},
    {ADC_SET_CLKMODE, kSet, Pattern::X, &S::CmdSetClkMode, 0},
    {ADC_GET_CLKMODE, kGet, Pattern::X, &S::CmdGetClkMode, 0},
    {ADC_SET_SYNCMODE, kSet, Pattern::X, &S::CmdSetSyncMode, 0},
    {ADC_GET_SYNCMODE, kGet, Pattern::X, &S::CmdGetSyncMode, 0},
    {ADC_SET_MASTER, kSet, Pattern::V, &S::SetMaster, 0},
    {ADC_GET_MASTER, kGet, Pattern::G, &S::GetMaster, 0},
    {ADC_SET_STARTMODE, kSet, Pattern::P, &S::SetStartMode, 0},
    {ADC_GET_STARTMODE, kGet, Pattern::P, &S::GetStartMode, 0},
    {ADC_SET_DELAYCNT, kSet, Pattern::K, &S::SetCnt, 0},
    {ADC_GET_DELAYCNT, kGet, Pattern::K, &S::GetCnt, 0},
    {ADC_SET_ACQCNT, kSet, Pattern::K, &S::SetCnt, 1},
    {ADC_GET_ACQCNT, kGet, Pattern::K, &S::GetCnt, 1},
    {ADC_SET_SKIPCNT, kSet, Pattern::K, &S::SetCnt, 2},
    {ADC_GET_SKIPCNT, kGet, Pattern::K, &S::GetCnt, 2},
    {ADC_SET_INPRESIST, kSet, Pattern::B, &S::SetInpResist, 0},
    {ADC_GET_INPRESIST, kGet, Pattern::B, &S::GetInpResist, 0},
    {ADC_SET_DCCOUPLING, kSet, Pattern::B, &S::SetDcCoupling, 0},
    {ADC_GET_DCCOUPLING, kGet, Pattern::B, &S::GetDcCoupling, 0},
    {ADC_SET_CTRLFLAG, kSet, Pattern::P, &S::SetCtrlFlag, 0},
    {ADC_GET_CTRLFLAG, kGet, Pattern::P, &S::GetCtrlFlag, 0},
    {ADC_RESERVED_A20, kSet, Pattern::U, {}, 0},
    {ADC_RESERVED_A21, kGet, Pattern::U, {}, 0},
    {ADC_RESERVED_A22, kSet, Pattern::U, {}, 0},
    {ADC_RESERVED_A23, kGet, Pattern::U, {}, 0},
    {ADC_RESERVED_A24, kSet, Pattern::U, {}, 0},
    {ADC_RESERVED_A25, kGet, Pattern::U, {}, 0},
    {ADC_SET_GAINTUNING, kSet, Pattern::C0, &S::SetGainTuning, 0},
    {ADC_GET_GAINTUNING, kGet, Pattern::C0, &S::GetGainTuning, 0},
    {ADC_SET_REG9CODE, kSet, Pattern::V, &S::SetReg9Code, 0},
    {ADC_GET_REG9CODE, kGet, Pattern::G, &S::GetReg9Code, 0},
    {ADC_SET_CHANOPTION, kSet, Pattern::C0, &S::SetChanOption, 0},
    {ADC_GET_CHANOPTION, kGet, Pattern::C0, &S::GetChanOption, 0},
    {ADC_SET_INTOPTION, kSet, Pattern::S, &S::SetIntOption, 0},
    {ADC_GET_INTOPTION, kGet, Pattern::G, &S::GetIntOption, 0},
    {ADC_EXEC_OPTION, kSet, Pattern::N, &S::ExecOption, 0},
    {ADC_SET_PRETRIGMODE, kSet, Pattern::P, &S::SetPretrigMode, 0},
    {ADC_GET_PRETRIGMODE, kGet, Pattern::P, &S::GetPretrigMode, 0},
    {ADC_SET_REALOPTION_A, kSet, Pattern::D, &S::SetRealOptionA, 0},
    {ADC_GET_REALOPTION_A, kGet, Pattern::D, &S::GetRealOptionA, 0},
    {ADC_SET_CODETYPE, kSet, Pattern::V, &S::SetCodeType, 0},
    {ADC_GET_CODETYPE, kGet, Pattern::G, &S::GetCodeType, 0},
    {ADC_GET_CONFIG, kGet, Pattern::P, &S::GetConfig, 0},
    {ADC_WRITE_SETTINGS, kGet, Pattern::X, &S::CmdSettings, 0},
    {ADC_READ_SETTINGS, kSet, Pattern::X, &S::CmdSettings, 0},
    {ADC_SET_REG9BIT7, kSet, Pattern::V, &S::SetReg9Bit7, 0},
    {ADC_GET_REG9BIT7, kGet, Pattern::G, &S::GetReg9Bit7, 0},
    {ADC_SET_SPECIFIC, kSet, Pattern::P, &S::SetSpecific, 0},
    {ADC_GET_SPECIFIC, kGet, Pattern::P, &S::GetSpecific, 0},
    {ADC_SET_CTRLBIT6, kSet, Pattern::S, &S::SetCtrlBit6, 0},
    {ADC_GET_CTRLBIT6, kGet, Pattern::G, &S::GetCtrlBit6, 0},
    {ADC_SET_REALOPTION_B, kSet, Pattern::D, &S::SetRealOptionB, 0},
    {ADC_GET_REALOPTION_B, kGet, Pattern::D, &S::GetRealOptionB, 0},
    {ADC_SET_TITLEMODE, kSet, Pattern::P, &S::SetTitleMode, 0},
    {ADC_GET_TITLEMODE, kGet, Pattern::P, &S::GetTitleMode, 0},
    {ADC_SET_TITLEDATA, kSet, Pattern::P, &S::SetTitleData, 0},
    {ADC_GET_TITLEDATA, kGet, Pattern::P, &S::GetTitleData, 0},
    {ADC_SET_CLKINV, kSet, Pattern::V, &S::SetClkInv, 0},
    {ADC_GET_CLKINV, kGet, Pattern::G, &S::GetClkInv, 0},
    {ADC_SET_INPFILTER, kSet, Pattern::B, &S::SetInpFilter, 0},
    {ADC_GET_INPFILTER, kGet, Pattern::B, &S::GetInpFilter, 0},
    {ADC_SET_ALLPARAMS, kSet, Pattern::P, &S::SetAllParams, 0},
    {ADC_GET_ALLPARAMS, kGet, Pattern::P, &S::GetAllParams, 0},
    {ADC_SET_STARTCLKSL, kSet, Pattern::V, &S::SetStartClkSl, 0},
    {ADC_GET_STARTCLKSL, kGet, Pattern::G, &S::GetStartClkSl, 0},
    {ADC_SET_REG23BIT9, kSet, Pattern::V, &S::SetReg23Bit9, 0},
    {ADC_GET_REG23BIT9, kGet, Pattern::G, &S::GetReg23Bit9, 0},
    {ADC_INIT_PAGES, kSet, Pattern::X, &S::CmdPages, 0},
    {ADC_PULSE_CTRLBIT1, kSet, Pattern::N0, &S::PulseCtrlBit1, 0},
    {ADC_ENABLE, kSet, Pattern::X, &S::CmdEnable, 0},
    {ADC_GET_STATUS, kGet, Pattern::X, &S::CmdGetStatus, 0},
    {ADC_SET_DIRECT, kSet, Pattern::X, &S::CmdSetDirect, 0},
    {ADC_GET_REG208, kGet, Pattern::G0, &S::GetReg208, 0},
    {ADC_GET_REG20A, kGet, Pattern::G0, &S::GetReg20A, 0},
    {ADC_GET_REG209, kGet, Pattern::X, &S::CmdGetReg209, 0},
    {ADC_GET_INSTANCEINFO, kGet, Pattern::P, &S::GetInstanceInfo, 0},
    {ADC_GET_REG210, kGet, Pattern::X, &S::CmdGetReg210, 0},
    {ADC_SET_REG208, kSet, Pattern::V0, &S::SetReg208, 0},
};
static_assert(AdcCommands::kRows[AdcCommands::kCount - 1].code == ADC_SET_REG208,
              "every row of the command set filled");

constexpr std::array<uint8_t, AdcCommands::kCodeSpan> AdcCommands::kIndex = AdcCommands::BuildIndex();

CAdcSrv::CAdcSrv(CModule *owner) : CService(owner) {
    attributes_ = kAdcAttributes;
    for (const CMD_ENTRY &entry : AdcCommands::Entries()) AddCommand(&entry);
}

CAdcSrv::~CAdcSrv() = default;

namespace {
using Kind = adc_commands::Kind;

MIVEX_STATUS Outcome(const AdcCommands::Row &row, MIVEX_STATUS status) {
    return AdcCommands::ReturnsZero(row.pattern) ? STATUS_OK : status;
}
} // namespace

MIVEX_STATUS CAdcSrv::CheckChannel(const void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    const SrvParamBlock *p = Params();
    if (p == nullptr) return STATUS_FAILED;
    return static_cast<const AdcChanValue *>(arg)->channel < p->AdcCount ? STATUS_OK : STATUS_BAD_CHANNEL;
}

MIVEX_STATUS CAdcSrv::CmdValue(CModule *m, uint32_t *, uint32_t code, void *arg) {
    const AdcCommands::Row *row = AdcCommands::Find(code);
    if (row == nullptr || row->op.kind != Kind::Value) return STATUS_UNSUPPORTED;
    if (arg == nullptr) return STATUS_BAD_ARG;
    return Outcome(*row, (this->*row->op.value)(m, *static_cast<const uint32_t *>(arg)));
}

MIVEX_STATUS CAdcSrv::CmdGet(CModule *m, uint32_t *, uint32_t code, void *arg) {
    const AdcCommands::Row *row = AdcCommands::Find(code);
    if (row == nullptr || row->op.kind != Kind::Word) return STATUS_UNSUPPORTED;
    if (arg == nullptr) return STATUS_BAD_ARG;
    uint32_t value = 0;
    const MIVEX_STATUS status = (this->*row->op.word)(m, &value);
    *static_cast<uint32_t *>(arg) = value;
    return Outcome(*row, status);
}

MIVEX_STATUS CAdcSrv::CmdWordCopy(CModule *m, uint32_t *, uint32_t code, void *arg) {
    const AdcCommands::Row *row = AdcCommands::Find(code);
    if (row == nullptr || row->op.kind != Kind::Word) return STATUS_UNSUPPORTED;
    if (arg == nullptr) return STATUS_BAD_ARG;
    uint32_t value = *static_cast<const uint32_t *>(arg);
    return (this->*row->op.word)(m, &value);
}

MIVEX_STATUS CAdcSrv::CmdRecord(CModule *m, uint32_t *reply, uint32_t code, void *arg) {
    const AdcCommands::Row *row = AdcCommands::Find(code);
    if (row == nullptr) return STATUS_UNSUPPORTED;
    if (arg == nullptr) return STATUS_BAD_ARG;
    const adc_commands::Operation &op = row->op;
    switch (op.kind) {
    case Kind::Word:
        return (this->*op.word)(m, static_cast<uint32_t *>(arg));
    case Kind::Record:
        return (this->*op.record)(m, arg);
    case Kind::Pretrig:
        return (this->*op.pretrig)(m, static_cast<AdcPretrigMode *>(arg));
    case Kind::Title:
        return (this->*op.title)(m, static_cast<AdcTitleMode *>(arg));
    case Kind::Specific:
        return (this->*op.specific)(m, static_cast<AdcSpecific *>(arg));
    case Kind::Config:
        return (this->*op.config)(static_cast<AdcConfig *>(arg));
    case Kind::Handler:
        return (this->*op.handler)(m, reply, code, arg);
    default:
        return STATUS_UNSUPPORTED;
    }
}

MIVEX_STATUS CAdcSrv::CmdChannel(CModule *m, uint32_t *, uint32_t code, void *arg) {
    const AdcCommands::Row *row = AdcCommands::Find(code);
    if (row == nullptr || row->op.kind != Kind::Chan) return STATUS_UNSUPPORTED;
    const MIVEX_STATUS check = CheckChannel(arg);
    if (check != STATUS_OK) return check;
    AdcChanValue *rec = static_cast<AdcChanValue *>(arg);
    double value = rec->value;
    const MIVEX_STATUS status = (this->*row->op.chan)(m, &value, rec->channel);
    rec->value = value;
    return Outcome(*row, status);
}

MIVEX_STATUS CAdcSrv::CmdChannelBit(CModule *m, uint32_t *, uint32_t code, void *arg) {
    const AdcCommands::Row *row = AdcCommands::Find(code);
    if (row == nullptr) return STATUS_UNSUPPORTED;
    const MIVEX_STATUS check = CheckChannel(arg);
    if (check != STATUS_OK) return check;
    AdcChanValue *rec = static_cast<AdcChanValue *>(arg);
    uint32_t value = TruncToU32(rec->value);
    MIVEX_STATUS status;
    if (row->op.kind == Kind::ChanBitSet)
        status = (this->*row->op.chanBitSet)(m, value, rec->channel);
    else if (row->op.kind == Kind::ChanBitGet)
        status = (this->*row->op.chanBitGet)(m, &value, rec->channel);
    else
        return STATUS_UNSUPPORTED;
    rec->value = value;
    return status;
}

MIVEX_STATUS CAdcSrv::CmdDouble(CModule *m, uint32_t *, uint32_t code, void *arg) {
    const AdcCommands::Row *row = AdcCommands::Find(code);
    if (row == nullptr || row->op.kind != Kind::Double) return STATUS_UNSUPPORTED;
    if (arg == nullptr) return STATUS_BAD_ARG;
    double value;
    std::memcpy(&value, arg, sizeof value);
    const MIVEX_STATUS status = (this->*row->op.dbl)(m, &value);
    std::memcpy(arg, &value, sizeof value);
    return status;
}

MIVEX_STATUS CAdcSrv::CmdCounter(CModule *m, uint32_t *, uint32_t code, void *arg) {
    const AdcCommands::Row *row = AdcCommands::Find(code);
    if (row == nullptr || row->op.kind != Kind::Count) return STATUS_UNSUPPORTED;
    if (arg == nullptr) return STATUS_BAD_ARG;
    (this->*row->op.count)(m, row->counter, static_cast<AdcCounter *>(arg));
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdNoArg(CModule *m, uint32_t *, uint32_t code, void *) {
    const AdcCommands::Row *row = AdcCommands::Find(code);
    if (row == nullptr || row->op.kind != Kind::NoArg) return STATUS_UNSUPPORTED;
    return Outcome(*row, (this->*row->op.noArg)(m));
}

MIVEX_STATUS CAdcSrv::CmdReserved(CModule *, uint32_t *, uint32_t, void *) { return STATUS_UNSUPPORTED; }

MIVEX_STATUS CAdcSrv::CmdSetFormat(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    UpdateReg(m, adcBlock_, adc_reg::kFormat, adc_reg::kDataFormat, *static_cast<const uint32_t *>(arg));
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdGetFormat(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    *static_cast<uint32_t *>(arg) = ReadField(m, adcBlock_, adc_reg::kFormat, adc_reg::kDataFormat);
    return STATUS_OK;
}

// The clock commands need the clock frequencies of the parameter block.
MIVEX_STATUS CAdcSrv::CmdRate(CModule *m, uint32_t *, uint32_t code, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    uint32_t source = 0;
    GetClkSource(m, &source);
    double clock = 0.0;
    GetClkValue(m, source, &clock);
    double rate;
    std::memcpy(&rate, arg, sizeof rate);
    const MIVEX_STATUS status = code == ADC_SET_RATE ? SetRate(m, &rate, source, clock) : GetRate(m, &rate, clock);
    std::memcpy(arg, &rate, sizeof rate);
    return status;
}

MIVEX_STATUS CAdcSrv::CmdSetClkMode(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    AdcClkMode *rec = static_cast<AdcClkMode *>(arg);
    double clock = rec->value;
    SetClkValue(m, rec->source, &clock);
    rec->value = clock;
    return SetClkSource(m, rec->source);
}

MIVEX_STATUS CAdcSrv::CmdGetClkMode(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    AdcClkMode *rec = static_cast<AdcClkMode *>(arg);
    uint32_t source = 0;
    GetClkSource(m, &source);
    rec->source = source;
    double clock = rec->value;
    const MIVEX_STATUS status = GetClkValue(m, source, &clock);
    rec->value = clock;
    return status;
}

MIVEX_STATUS CAdcSrv::CmdSetSyncMode(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    AdcSyncMode *rec = static_cast<AdcSyncMode *>(arg);
    double clock = rec->clock;
    SetClkValue(m, rec->source, &clock);
    rec->clock = clock;
    const MIVEX_STATUS status = SetClkSource(m, rec->source);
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
    GetClkSource(m, &source);
    rec->source = source;
    double clock = rec->clock;
    GetClkValue(m, source, &clock);
    rec->clock = clock;
    double rate = rec->rate;
    const MIVEX_STATUS status = GetRate(m, &rate, clock);
    rec->rate = rate;
    return status;
}

// Path and section are copied into terminated buffers: the caller's fields may lack a NUL.
MIVEX_STATUS CAdcSrv::CmdSettings(CModule *m, uint32_t *, uint32_t code, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    const SettingsFileArgs *rec = static_cast<const SettingsFileArgs *>(arg);
    char path[sizeof rec->path];
    char section[sizeof rec->section];
    CopyText(path, rec->path);
    CopyText(section, rec->section);
    return code == ADC_WRITE_SETTINGS ? WriteSettings(m, path, section) : ReadSettings(m, path, section);
}

MIVEX_STATUS CAdcSrv::CmdPages(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    return RunPropertyPages(*this, m, static_cast<PropPagesArgs *>(arg));
}

MIVEX_STATUS CAdcSrv::CmdEnable(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    const uint32_t word = *static_cast<const uint32_t *>(arg);
    const uint32_t control = FieldSet(adc_reg::kEnable, ReadReg(m, adcBlock_, adc_reg::kControl), word);
    WriteReg(m, adcBlock_, adc_reg::kControl, control);
    if (FieldGet(adc_reg::kMaster, control) == 0) UpdateReg(m, mainBlock_, main_reg::kControl, main_reg::kEnable, word);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdGetStatus(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    *static_cast<uint32_t *>(arg) = ReadStatus(m, adcBlock_);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdSetDirect(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    const AdcDirectArgs *words = static_cast<const AdcDirectArgs *>(arg);
    REG_ACCESS_DIRECT r{static_cast<uint32_t>(Number()),
                        static_cast<uint32_t>(adcBlock_),
                        adc_reg::kDirect,
                        0,
                        words->word0,
                        words->word1};
    m->RegAccess(REGCMD_DIRECT, &r);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdGetReg209(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    *static_cast<uint32_t *>(arg) = ReadField(m, adcBlock_, adc_reg::kReg209, kLowHalf);
    return STATUS_OK;
}

MIVEX_STATUS CAdcSrv::CmdGetReg210(CModule *m, uint32_t *, uint32_t, void *arg) {
    if (arg == nullptr) return STATUS_BAD_ARG;
    *static_cast<uint32_t *>(arg) = JoinHalves(m, adc_reg::kReg210Low, adc_reg::kReg210High);
    return STATUS_OK;
}

} // namespace mivex
