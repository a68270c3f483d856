// Register maps of the WYNMivex submodule: the fields of the ADC register block and of the base
// module's main register block that the driver programs, and the numbers of the eight-bit DACs
// loaded through the main block. The driver and the tools that decode register traces use these
// definitions, so a trace names exactly the fields the driver changes.
//
// A register is addressed as (service number, block 0 to 15, register number) and is 32 bits
// wide. Blocks are found by the ID in their register 0x100: 1 marks the main block, 0x5D the
// ADC block of this board. Counts held in registers are in FIFO words (see adc_reg::kFifoWidth).
// A field is a (lowest bit, width) pair; FieldGet and FieldSet read and replace one.
#pragma once

#include <cstdint>

namespace mivex {

// A field of a register: `width` bits from bit `shift` up.
struct RegField {
    uint8_t shift;
    uint8_t width;
    constexpr uint32_t Mask() const { return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift; }
};

constexpr RegField Bit(uint8_t bit) { return RegField{bit, 1}; }
constexpr RegField Bits(uint8_t high, uint8_t low) { return RegField{low, static_cast<uint8_t>(high - low + 1)}; }

constexpr uint32_t FieldGet(RegField f, uint32_t reg) { return (reg & f.Mask()) >> f.shift; }

// The largest value the field holds.
constexpr uint32_t FieldMax(RegField f) { return f.Mask() >> f.shift; }

// reg with field f replaced by the low bits of value; bits outside the field are kept.
constexpr uint32_t FieldSet(RegField f, uint32_t reg, uint32_t value) {
    return (reg & ~f.Mask()) | ((value << f.shift) & f.Mask());
}

static_assert(Bits(11, 8).Mask() == 0xF00u);
static_assert(FieldSet(Bits(15, 0), 0xABCD0000u, 0x12345u) == 0xABCD2345u);
static_assert(FieldGet(Bit(4), 0x10u) == 1u);

// ---- Generic ADC block and main block ----------------------------------------------------

// Halves of a register that carries one 16-bit part of a wider value.
constexpr RegField kLowHalf = Bits(15, 0);
constexpr RegField kHighHalf = Bits(31, 16);

// Register 5 of either block: start and stop condition.
namespace start_reg {
constexpr RegField kStartSource = Bits(4, 0);
constexpr RegField kStartInverting = Bit(6);
constexpr RegField kStartMode = Bit(7);
constexpr RegField kStopSource = Bits(12, 8);
constexpr RegField kStopInverting = Bit(14);
constexpr RegField kRestart = Bit(15);
// A block that follows another block's start uses start source 4 in start mode 1.
constexpr uint32_t kFollowSource = 4;
constexpr uint32_t kFollowMode = 1;
// With the base module master and restart on, the stop source is forced to 12.
constexpr uint32_t kRestartStopSource = 12;
} // namespace start_reg

// The master-mode word of SetMaster and GetMaster (not a register): bit 0 the ADC block is
// master, bit 1 the base module.
namespace master_mode {
constexpr RegField kAdc = Bit(0);
constexpr RegField kBase = Bit(1);
} // namespace master_mode

// Registers that sit at the same number in whichever block is master of clock and start.
namespace master_reg {
constexpr uint32_t kControl = 0;
constexpr RegField kMaster = Bit(4);
constexpr uint32_t kClockSource = 3;
constexpr uint32_t kDivider = 4;
constexpr uint32_t kStart = 5;
} // namespace master_reg

namespace main_reg {
constexpr uint32_t kBlockId = 1; // value of register 0x100 that marks the main block
constexpr uint32_t kControl = master_reg::kControl;
constexpr RegField kMaster = master_reg::kMaster;
constexpr RegField kEnable = Bit(5);
constexpr uint32_t kClockSource = master_reg::kClockSource;
constexpr uint32_t kDivider = master_reg::kDivider;
constexpr uint32_t kStart = master_reg::kStart;
constexpr uint32_t kDacLoad = 14;
constexpr RegField kDacCode = Bits(7, 0);
constexpr RegField kDacNumber = Bits(11, 8);
} // namespace main_reg

namespace adc_reg {
constexpr uint32_t kControl = master_reg::kControl;
constexpr uint32_t kStatus = 0; // read with REGCMD_STATUS: the block's status word
constexpr uint32_t kDirect = 1; // addressed by REGCMD_DIRECT
constexpr RegField kReset = Bit(0);
constexpr RegField kPulse = Bit(1);
constexpr RegField kMaster = master_reg::kMaster;
constexpr RegField kEnable = Bit(5);
constexpr RegField kCtrlBit6 = Bit(6);
constexpr RegField kFifoKept = Bit(15);
// Enable of counter n (0 start delay, 1 acquired samples, 2 skipped samples).
constexpr RegField CounterEnable(uint32_t n) { return Bit(static_cast<uint8_t>(8 + n)); }

constexpr uint32_t kClockSource = master_reg::kClockSource;
constexpr uint32_t kDivider = master_reg::kDivider;
constexpr uint32_t kStart = master_reg::kStart;
constexpr uint32_t kCounterBase = 6;            // counter n lives in register 6 + n, in FIFO words
constexpr RegField kCounterWords = Bits(15, 0); // what a counter register holds

constexpr uint32_t kReg9 = 9;
constexpr RegField kReg9Code = Bits(3, 0);
constexpr RegField kReg9Bit7 = Bit(7);

constexpr uint32_t kPretrigThreshold = 13; // pretrigger depth minus size, FIFO words
constexpr uint32_t kPretrigControl = 14;
constexpr RegField kPretrigEnable = Bit(0);
constexpr RegField kPretrigFlagA = Bit(1);
constexpr RegField kPretrigFlagB = Bit(2);

constexpr uint32_t kTitle = 15;
constexpr RegField kTitleSize = Bits(6, 0);
constexpr RegField kTitleEnable = Bit(7);

constexpr uint32_t kChanMask = 16;
constexpr RegField kChanMaskBits = Bits(15, 0);

constexpr uint32_t kFormat = 18;
constexpr RegField kDataFormat = Bits(7, 0);
constexpr RegField kCodeType = Bits(11, 8);

// Register 22: four bits per channel.
constexpr uint32_t kInput = 22;
constexpr uint32_t kInputChannels = 4;
constexpr RegField InpResist(uint32_t ch) { return Bit(static_cast<uint8_t>(4 * ch)); }
constexpr RegField DcCoupling(uint32_t ch) { return Bit(static_cast<uint8_t>(4 * ch + 1)); }
constexpr RegField InpFilter(uint32_t ch) { return Bit(static_cast<uint8_t>(4 * ch + 2)); }

constexpr uint32_t kReg23 = 23;
constexpr RegField kStartClkSl = Bit(8);
constexpr RegField kReg23Bit9 = Bit(9);

// The first-time reset clears these registers.
constexpr uint32_t kFirstCleared = 1;
constexpr uint32_t kLastCleared = 31;

constexpr uint32_t kId = 0x100;
constexpr uint32_t kFifoFlags = 0x103;
constexpr RegField kFifoKeep = Bit(9);
constexpr uint32_t kFifoDepth = 0x104;    // FIFO words
constexpr uint32_t kFifoWidth = 0x105;    // bits per FIFO word
constexpr uint32_t kPretrigDepth = 0x108; // FIFO words; 0: the FIFO depth applies

constexpr uint32_t kSpecific = 0x207; // value of SetSpecific sub-code 0, written only
constexpr uint32_t kReg208 = 0x208;
constexpr uint32_t kReg209 = 0x209;
constexpr uint32_t kReg20ALow = 0x20A;
constexpr uint32_t kReg20AHigh = 0x20B;
constexpr uint32_t kTitleDataLow = 0x20C;
constexpr uint32_t kTitleDataHigh = 0x20D;
constexpr uint32_t kReg210Low = 0x210;
constexpr uint32_t kReg210High = 0x211;

// Control values of the first-time reset.
constexpr uint32_t kResetPulse = FieldSet(kReset, 0, 1);
constexpr uint32_t kControlAfterReset = FieldSet(kCtrlBit6, 0, 1);
static_assert(kResetPulse == 1 && kControlAfterReset == 0x40);
static_assert(FieldSet(kFifoKept, kControlAfterReset, 1) == 0x8040);
} // namespace adc_reg

// DACs loaded through the main block's DAC load register by the generic operations.
namespace dac {
constexpr uint32_t kBiasBase = 3;       // bias of channel c: DAC 3 + c
constexpr uint32_t kGainTuningBase = 5; // gain tuning of channel c: DAC 5 + c
} // namespace dac

// ---- This board's ADC block and the main-block registers it touches ----------------------

namespace board_reg {
// ID of the ADC register block on this board.
constexpr uint32_t kAdcBlockId = 0x5D;

constexpr uint32_t kClock = 19;
constexpr RegField kClockSource = Bits(7, 0);
constexpr RegField kClockInv = Bit(8);

// The whole register: exponent n of the sampling-clock divider 2^n.
constexpr uint32_t kDivider = 20;

// Fixed-range kind: a range code per channel; step-attenuator kind: 20 minus the gain in dB.
constexpr uint32_t kInput = 21;
constexpr RegField kRangeCode[2] = {Bits(3, 0), Bits(7, 4)};
constexpr RegField kAttenuation[2] = {Bits(4, 0), Bits(12, 8)};

// Register 23 also holds the generic start-clock select (bit 8) and flag (bit 9).
constexpr uint32_t kMode = adc_reg::kReg23;
constexpr RegField kCtrlFlag = Bit(2);
constexpr RegField kComparatorSource = Bits(6, 4);
} // namespace board_reg

// Main-block registers 0 (control), 5 (start) and 14 (DAC load) are those of main_reg.
namespace board_main_reg {
// Register 0 read with REGCMD_STATUS: bit 0 tells that the start DAC accepts a value.
constexpr RegField kReady = Bit(0);

// Base-module settings of a board that starts as master.
constexpr RegField kMasterStartBits = Bits(6, 4);
constexpr uint32_t kMasterStartValue = 7;
constexpr RegField kStartLow = Bits(4, 0); // bits 0, 1, 4 cleared, bits 2, 3 set
constexpr uint32_t kStartLowMaster = 0x0C;
constexpr RegField kStartBit7 = Bit(7); // cleared

// Bits set in master mode 2.
constexpr uint32_t kMasterMode = 21;
constexpr RegField kMasterModeBits = Bits(6, 4);
constexpr uint32_t kMasterModeValue = 7;
} // namespace board_main_reg

namespace board_dac {
constexpr uint32_t kGainTuning = 1; // + channel
constexpr uint32_t kCoarseBias = 3; // + channel; the amplifier control on the amplifier kind
constexpr uint32_t kFineBias = 5;   // + channel; held at kAmplifierHold on the amplifier kind
constexpr uint32_t kThreshold = 7;
constexpr uint8_t kAmplifierHold = 128;
} // namespace board_dac

} // namespace mivex
