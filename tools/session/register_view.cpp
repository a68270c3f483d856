#include "register_view.h"

#include <cstdio>

#include "mivex/abi.h"
#include "mivex/registers.hpp"

namespace mivexctl {
namespace {

using mivex::Field;

enum class Kind { Adc, Main };

struct FieldName {
    const char *name;
    Field field;
};

struct RegisterName {
    Kind kind;
    uint32_t reg;
    const char *name;
    std::vector<FieldName> fields;
};

// Display names over the register maps of the driver, so that the trace names exactly the
// fields the operations change.
const std::vector<RegisterName> &Registers() {
    using namespace mivex::adc_reg;
    namespace b = mivex::board_reg;
    namespace m = mivex::main_reg;
    namespace bm = mivex::board_main_reg;
    namespace st = mivex::start_reg;
    static const std::vector<RegisterName> table = {
        {Kind::Adc,
         kControl,
         "CONTROL",
         {{"RESET", kReset},
          {"PULSE", kPulse},
          {"MASTER", kMaster},
          {"ENABLE", kEnable},
          {"BIT6", kCtrlBit6},
          {"CNT0_EN", CounterEnable(0)},
          {"CNT1_EN", CounterEnable(1)},
          {"CNT2_EN", CounterEnable(2)},
          {"FIFO_KEPT", kFifoKept}}},
        {Kind::Adc, kClockSource, "CLOCK_SOURCE", {}},
        {Kind::Adc, kDivider, "DIVIDER", {}},
        {Kind::Adc,
         kStart,
         "START",
         {{"START_SRC", st::kStartSource},
          {"START_INV", st::kStartInverting},
          {"START_MODE", st::kStartMode},
          {"STOP_SRC", st::kStopSource},
          {"STOP_INV", st::kStopInverting},
          {"RESTART", st::kRestart}}},
        {Kind::Adc, kCounterBase, "DELAY_COUNT", {}},
        {Kind::Adc, kCounterBase + 1, "ACQ_COUNT", {}},
        {Kind::Adc, kCounterBase + 2, "SKIP_COUNT", {}},
        {Kind::Adc, kReg9, "REG9", {{"CODE", kReg9Code}, {"BIT7", kReg9Bit7}}},
        {Kind::Adc, kPretrigThreshold, "PRETRIG_THRESHOLD", {}},
        {Kind::Adc,
         kPretrigControl,
         "PRETRIG",
         {{"ENABLE", kPretrigEnable}, {"FLAG_A", kPretrigFlagA}, {"FLAG_B", kPretrigFlagB}}},
        {Kind::Adc, kTitle, "TITLE", {{"SIZE", kTitleSize}, {"ENABLE", kTitleEnable}}},
        {Kind::Adc, kChanMask, "CHAN_MASK", {{"MASK", kChanMaskBits}}},
        {Kind::Adc, kFormat, "FORMAT", {{"DATA_FORMAT", kDataFormat}, {"CODE_TYPE", kCodeType}}},
        {Kind::Adc, b::kClock, "CLOCK", {{"SOURCE", b::kClockSource}, {"INV", b::kClockInv}}},
        {Kind::Adc, b::kDivider, "DIVIDER_EXP", {}},
        {Kind::Adc,
         b::kInput,
         "INPUT_STAGE",
         {{"RANGE0", b::kRangeCode[0]},
          {"RANGE1", b::kRangeCode[1]},
          {"ATT0", b::kAttenuation[0]},
          {"ATT1", b::kAttenuation[1]}}},
        {Kind::Adc,
         kInput,
         "INPUT_MODE",
         {{"RESIST0", InpResist(0)},
          {"DC0", DcCoupling(0)},
          {"FILTER0", InpFilter(0)},
          {"RESIST1", InpResist(1)},
          {"DC1", DcCoupling(1)},
          {"FILTER1", InpFilter(1)}}},
        {Kind::Adc,
         kMode,
         "BOARD_MODE",
         {{"CTRL_FLAG", b::kCtrlFlag},
          {"CMP_SRC", b::kComparatorSource},
          {"START_CLK_SL", kStartClkSl},
          {"BIT9", kReg23Bit9}}},
        {Kind::Adc, kId, "ID", {}},
        {Kind::Adc, kFifoFlags, "FIFO_FLAGS", {{"KEEP_SIZE", kFifoKeep}}},
        {Kind::Adc, kFifoDepth, "FIFO_DEPTH", {}},
        {Kind::Adc, kFifoWidth, "FIFO_WIDTH", {}},
        {Kind::Adc, kPretrigDepth, "PRETRIG_DEPTH", {}},
        {Kind::Adc, kSpecific, "SPECIFIC", {}},
        {Kind::Adc, kReg208, "REG208", {}},
        {Kind::Adc, kReg209, "REG209", {{"VALUE", mivex::kLowHalf}}},
        {Kind::Adc, kReg20ALow, "REG20A_LO", {{"VALUE", mivex::kLowHalf}}},
        {Kind::Adc, kReg20AHigh, "REG20A_HI", {}},
        {Kind::Adc, kTitleDataLow, "TITLE_LO", {{"VALUE", mivex::kLowHalf}}},
        {Kind::Adc, kTitleDataHigh, "TITLE_HI", {{"VALUE", mivex::kLowHalf}}},
        {Kind::Adc, kReg210Low, "REG210_LO", {{"VALUE", mivex::kLowHalf}}},
        {Kind::Adc, kReg210High, "REG210_HI", {}},
        {Kind::Main,
         m::kControl,
         "CONTROL",
         {{"READY", bm::kReady},
          {"MASTER", m::kMaster},
          {"ENABLE", m::kEnable},
          {"MASTER_BITS", bm::kMasterStartBits}}},
        {Kind::Main, m::kClockSource, "CLOCK_SOURCE", {}},
        {Kind::Main, m::kDivider, "DIVIDER", {}},
        {Kind::Main, m::kStart, "START", {{"LOW", bm::kStartLow}, {"BIT7", bm::kStartBit7}}},
        {Kind::Main, m::kDacLoad, "DAC_LOAD", {{"CODE", m::kDacCode}, {"DAC", m::kDacNumber}}},
        {Kind::Main, bm::kMasterMode, "MASTER_MODE", {{"BITS", bm::kMasterModeBits}}},
        {Kind::Main, kId, "ID", {}},
    };
    return table;
}

const char *CommandName(uint32_t cmd) {
    switch (cmd) {
    case REGCMD_READ:
        return "read";
    case REGCMD_WRITE:
        return "write";
    case REGCMD_STATUS:
        return "status";
    case REGCMD_DIRECT:
        return "direct";
    default:
        return "cmd?";
    }
}

} // namespace

void BlockRoles::Saw(uint32_t block, uint32_t id) {
    if (id == mivex::main_reg::kBlockId) main = block;
    if (id == mivex::board_reg::kAdcBlockId) adc = block;
}

DecodedAccess DecodeAccess(const RegisterAccess &a, const BlockRoles &roles) {
    DecodedAccess d;
    d.command = CommandName(a.cmd);
    d.blockIndex = a.block;
    d.reg = a.reg;
    d.value = a.value;
    const bool adc = a.block == roles.adc, main = a.block == roles.main;
    d.block = std::string(adc ? "adc" : main ? "main" : "block") + "[" + std::to_string(a.block) + "]";
    if (a.cmd == REGCMD_DIRECT) return d;
    if (!adc && !main) return d;
    const Kind kind = adc ? Kind::Adc : Kind::Main;
    for (const RegisterName &r : Registers()) {
        if (r.kind != kind || r.reg != a.reg) continue;
        d.name = a.cmd == REGCMD_STATUS ? "STATUS" : r.name;
        for (const FieldName &f : r.fields) d.fields.emplace_back(f.name, mivex::FieldGet(f.field, a.value));
        break;
    }
    return d;
}

std::string FormatAccess(const DecodedAccess &d) {
    char head[96];
    std::snprintf(head, sizeof head, "%-6s %-9s 0x%03X %-17s 0x%08X", d.command.c_str(), d.block.c_str(),
                  static_cast<unsigned>(d.reg), d.name.empty() ? "-" : d.name.c_str(), static_cast<unsigned>(d.value));
    std::string line = head;
    for (const auto &f : d.fields) {
        char buf[64];
        std::snprintf(buf, sizeof buf, f.second > 9 ? " %s=0x%X" : " %s=%u", f.first.c_str(),
                      static_cast<unsigned>(f.second));
        line += buf;
    }
    return line;
}

} // namespace mivexctl
