#include "register_view.h"

#include <cstdio>

#include "adc/register_field.h"

namespace mivexctl {
namespace {

using mivex::Bit;
using mivex::Bits;
using mivex::RegField;

// Part of the lookup key next to the register number, because the two blocks can use the same
// number: kId, for one, has a row under Adc and another under Main.
enum class Kind { Adc, Main };

struct FieldName {
    const char *name;
    RegField field;
};

// One row of the table. An empty field list means that the register is shown by name and raw value
// alone.
struct RegisterName {
    Kind kind;
    uint32_t reg;
    const char *name;
    std::vector<FieldName> fields;
};

const std::vector<RegisterName> &Registers() {
    static const std::vector<RegisterName> table = {
        {Kind::Adc, 0, "CONTROL",
         {{"RESET", Bit(0)}, {"PULSE", Bit(1)}, {"MASTER", Bit(4)}, {"ENABLE", Bit(5)}, {"BIT6", Bit(6)},
          {"CNT0_EN", Bit(8)}, {"CNT1_EN", Bit(9)}, {"CNT2_EN", Bit(10)}, {"FIFO_KEPT", Bit(15)}}},
        {Kind::Adc, 3, "CLOCK_SOURCE", {}},
        {Kind::Adc, 4, "DIVIDER", {}},
        {Kind::Adc, 5, "START",
         {{"START_SRC", Bits(4, 0)}, {"START_INV", Bit(6)}, {"START_MODE", Bit(7)}, {"STOP_SRC", Bits(12, 8)},
          {"STOP_INV", Bit(14)}, {"RESTART", Bit(15)}}},
        {Kind::Adc, 6, "DELAY_COUNT", {}},
        {Kind::Adc, 7, "ACQ_COUNT", {}},
        {Kind::Adc, 8, "SKIP_COUNT", {}},
        {Kind::Adc, 9, "REG9", {{"CODE", Bits(3, 0)}, {"BIT7", Bit(7)}}},
        {Kind::Adc, 13, "PRETRIG_THRESHOLD", {}},
        {Kind::Adc, 14, "PRETRIG", {{"ENABLE", Bit(0)}, {"FLAG_A", Bit(1)}, {"FLAG_B", Bit(2)}}},
        {Kind::Adc, 15, "TITLE", {{"SIZE", Bits(6, 0)}, {"ENABLE", Bit(7)}}},
        {Kind::Adc, 16, "CHAN_MASK", {{"MASK", Bits(15, 0)}}},
        {Kind::Adc, 18, "FORMAT", {{"DATA_FORMAT", Bits(7, 0)}, {"CODE_TYPE", Bits(11, 8)}}},
        {Kind::Adc, 19, "CLOCK", {{"SOURCE", Bits(7, 0)}, {"INV", Bit(8)}}},
        {Kind::Adc, 20, "DIVIDER_EXP", {}},
        {Kind::Adc, 21, "INPUT",
         {{"RANGE0", Bits(3, 0)}, {"RANGE1", Bits(7, 4)}, {"ATT0", Bits(4, 0)}, {"ATT1", Bits(12, 8)}}},
        {Kind::Adc, 22, "INPUT_MODE",
         {{"RESIST0", Bit(0)}, {"DC0", Bit(1)}, {"FILTER0", Bit(2)}, {"RESIST1", Bit(4)}, {"DC1", Bit(5)},
          {"FILTER1", Bit(6)}}},
        {Kind::Adc, 23, "BOARD_CTRL",
         {{"CTRL_FLAG", Bit(2)}, {"CMP_SRC", Bits(6, 4)}, {"START_CLK_SL", Bit(8)}, {"BIT9", Bit(9)}}},
        {Kind::Adc, 0x100, "ID", {}},
        {Kind::Adc, 0x103, "FIFO_CAPS", {{"KEEP_SIZE", Bit(9)}}},
        {Kind::Adc, 0x104, "FIFO_DEPTH", {}},
        {Kind::Adc, 0x105, "FIFO_WIDTH", {}},
        {Kind::Adc, 0x108, "PRETRIG_DEPTH", {}},
        {Kind::Adc, 0x207, "SPECIFIC", {}},
        {Kind::Adc, 0x208, "REG208", {}},
        {Kind::Adc, 0x209, "REG209", {{"VALUE", Bits(15, 0)}}},
        {Kind::Adc, 0x20A, "REG20A_LO", {{"VALUE", Bits(15, 0)}}},
        {Kind::Adc, 0x20B, "REG20A_HI", {}},
        {Kind::Adc, 0x20C, "TITLE_LO", {{"VALUE", Bits(15, 0)}}},
        {Kind::Adc, 0x20D, "TITLE_HI", {{"VALUE", Bits(15, 0)}}},
        {Kind::Adc, 0x210, "REG210_LO", {{"VALUE", Bits(15, 0)}}},
        {Kind::Adc, 0x211, "REG210_HI", {}},
        {Kind::Main, 0, "CONTROL", {{"READY", Bit(0)}, {"MASTER", Bit(4)}, {"ENABLE", Bit(5)}, {"MASTER_BITS", Bits(6, 4)}}},
        {Kind::Main, 3, "CLOCK_SOURCE", {}},
        {Kind::Main, 4, "DIVIDER", {}},
        {Kind::Main, 5, "START", {{"BITS01", Bits(1, 0)}, {"BITS23", Bits(3, 2)}, {"BIT4", Bit(4)}, {"BIT7", Bit(7)}}},
        {Kind::Main, 14, "DAC_LOAD", {{"CODE", Bits(7, 0)}, {"DAC", Bits(11, 8)}}},
        {Kind::Main, 21, "MASTER_CFG", {{"BITS", Bits(6, 4)}}},
        {Kind::Main, 0x100, "ID", {}},
    };
    return table;
}

const char *CommandName(uint32_t cmd) {
    switch (cmd) {
    case REGCMD_READ: return "read";
    case REGCMD_WRITE: return "write";
    case REGCMD_STATUS: return "status";
    case REGCMD_DIRECT: return "direct";
    default: return "cmd?";
    }
}

} // namespace

DecodedAccess DecodeAccess(const SimAccess &a, uint32_t mainBlock, uint32_t adcBlock) {
    DecodedAccess d;
    d.command = CommandName(a.cmd);
    d.reg = a.reg;
    d.value = a.value;
    const bool adc = a.block == adcBlock, main = a.block == mainBlock;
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
        std::snprintf(buf, sizeof buf, f.second > 9 ? " %s=0x%X" : " %s=%u", f.first.c_str(), static_cast<unsigned>(f.second));
        line += buf;
    }
    return line;
}

} // namespace mivexctl
