// Register maps of the WYNMivex submodule: the fields of the ADC register block and of the base
// module's main register block that the driver programs, and the numbers of the eight-bit DACs
// loaded through the main block. The driver and the tools that decode register traces use these
// definitions, so a trace names exactly the fields the driver changes.
//
// A register is addressed as (service number, block 0 to 15, register number) and is 32 bits
// wide. Blocks are found by the ID in their register 0x100: 1 marks the main block, 0x5D the
// ADC block of this board. Counts held in registers are in FIFO words (see adc_reg::kFifoWidth).
// A field is a (lowest bit, width) pair; FieldGet and FieldSet read and replace one in a word.
// A register's field (RegField) also carries the register's number, and a constant meant for a
// field (FieldValue) is checked to fit it when it is compiled.
#pragma once

#include <cstdint>

namespace mivex {

// A base module has this many register blocks; each names itself by the ID in one register.
constexpr uint32_t kBlockCount = 16;
constexpr uint32_t kBlockIdRegister = 0x100;

// A field of a 32-bit word: `width` bits from bit `shift` up.
struct Field {
    uint8_t shift;
    uint8_t width;
    constexpr uint32_t Mask() const { return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift; }
};

constexpr Field Bit(uint8_t bit) { return Field{bit, 1}; }
constexpr Field Bits(uint8_t high, uint8_t low) { return Field{low, static_cast<uint8_t>(high - low + 1)}; }

constexpr uint32_t FieldGet(Field f, uint32_t word) { return (word & f.Mask()) >> f.shift; }

// The largest value the field holds.
constexpr uint32_t FieldMax(Field f) { return f.Mask() >> f.shift; }

// word with field f replaced by the low bits of value; bits outside the field are kept.
constexpr uint32_t FieldSet(Field f, uint32_t word, uint32_t value) {
    return (word & ~f.Mask()) | ((value << f.shift) & f.Mask());
}

// A field of a register, as regmap's reg_field: the register's number travels with the field,
// so the operations that change or read a field take no register number of their own.
struct RegField : Field {
    uint32_t reg;
};
constexpr RegField In(uint32_t reg, Field f) { return RegField{f, reg}; }

namespace detail {
void ValueDoesNotFitItsField(); // not constexpr: reaching it makes a constant expression fail
} // namespace detail

// A constant value of a field; one that does not fit the field does not compile.
struct FieldValue {
    RegField field;
    uint32_t value;
    constexpr FieldValue(RegField f, uint32_t v) : field(f), value(v) {
        if (v > FieldMax(f)) detail::ValueDoesNotFitItsField();
    }
};

static_assert(Bits(11, 8).Mask() == 0xF00u);
static_assert(FieldSet(Bits(15, 0), 0xABCD0000u, 0x12345u) == 0xABCD2345u);
static_assert(FieldGet(Bit(4), 0x10u) == 1u);
static_assert(FieldMax(Bits(6, 4)) == 7u);

// ---- Generic ADC block and main block ----------------------------------------------------

// Halves of a register that carries one 16-bit part of a wider value.
constexpr Field kLowHalf = Bits(15, 0);
constexpr Field kHighHalf = Bits(31, 16);

// The master-mode word of SetMaster and GetMaster (not a register): bit 0 the ADC block is
// master, bit 1 the base module.
namespace master_mode {
constexpr Field kAdc = Bit(0);
constexpr Field kBase = Bit(1);
} // namespace master_mode

// Registers that sit at the same number in whichever block is master of clock and start.
namespace master_reg {
constexpr uint32_t kControl = 0;
constexpr RegField kMaster = In(kControl, Bit(4));
constexpr uint32_t kClockSource = 3;
constexpr uint32_t kDivider = 4;
constexpr uint32_t kStart = 5;
} // namespace master_reg

// Register 5 of either block: start and stop condition.
namespace start_reg {
constexpr RegField kStartSource = In(master_reg::kStart, Bits(4, 0));
constexpr RegField kStartInverting = In(master_reg::kStart, Bit(6));
constexpr RegField kStartMode = In(master_reg::kStart, Bit(7));
constexpr RegField kStopSource = In(master_reg::kStart, Bits(12, 8));
constexpr RegField kStopInverting = In(master_reg::kStart, Bit(14));
constexpr RegField kRestart = In(master_reg::kStart, Bit(15));
// A block that follows another block's start uses start source 4 in start mode 1.
constexpr uint32_t kFollowSource = 4;
constexpr uint32_t kFollowMode = 1;
// With the base module master and restart on, the stop source is forced to 12.
constexpr uint32_t kRestartStopSource = 12;
static_assert(kFollowSource <= FieldMax(kStartSource) && kRestartStopSource <= FieldMax(kStopSource));
} // namespace start_reg

namespace main_reg {
constexpr uint32_t kBlockId = 1; // value of register 0x100 that marks the main block
constexpr uint32_t kControl = master_reg::kControl;
constexpr RegField kMaster = master_reg::kMaster;
constexpr RegField kEnable = In(kControl, Bit(5));
constexpr uint32_t kClockSource = master_reg::kClockSource;
constexpr uint32_t kDivider = master_reg::kDivider;
constexpr uint32_t kStart = master_reg::kStart;
constexpr uint32_t kDacLoad = 14;
constexpr RegField kDacCode = In(kDacLoad, Bits(7, 0));
constexpr RegField kDacNumber = In(kDacLoad, Bits(11, 8));
} // namespace main_reg

namespace adc_reg {
constexpr uint32_t kControl = master_reg::kControl;
constexpr uint32_t kStatus = 0; // read with REGCMD_STATUS: the block's status word
constexpr uint32_t kDirect = 1; // addressed by REGCMD_DIRECT
constexpr RegField kReset = In(kControl, Bit(0));
constexpr RegField kPulse = In(kControl, Bit(1));
constexpr RegField kMaster = master_reg::kMaster;
constexpr RegField kEnable = In(kControl, Bit(5));
constexpr RegField kCtrlBit6 = In(kControl, Bit(6));
constexpr RegField kFifoKept = In(kControl, Bit(15));
// Enable of counter n (0 start delay, 1 acquired samples, 2 skipped samples).
constexpr RegField CounterEnable(uint32_t n) { return In(kControl, Bit(static_cast<uint8_t>(8 + n))); }

constexpr uint32_t kClockSource = master_reg::kClockSource;
constexpr uint32_t kDivider = master_reg::kDivider;
constexpr uint32_t kStart = master_reg::kStart;
constexpr uint32_t kCounterBase = 6;         // counter n lives in register 6 + n, in FIFO words
constexpr Field kCounterWords = Bits(15, 0); // what a counter register holds

constexpr uint32_t kReg9 = 9;
constexpr RegField kReg9Code = In(kReg9, Bits(3, 0));
constexpr RegField kReg9Bit7 = In(kReg9, Bit(7));

constexpr uint32_t kPretrigThreshold = 13; // pretrigger depth minus size, FIFO words
constexpr uint32_t kPretrigControl = 14;
constexpr RegField kPretrigEnable = In(kPretrigControl, Bit(0));
constexpr RegField kPretrigFlagA = In(kPretrigControl, Bit(1));
constexpr RegField kPretrigFlagB = In(kPretrigControl, Bit(2));

constexpr uint32_t kTitle = 15;
constexpr RegField kTitleSize = In(kTitle, Bits(6, 0));
constexpr RegField kTitleEnable = In(kTitle, Bit(7));

constexpr uint32_t kChanMask = 16;
constexpr RegField kChanMaskBits = In(kChanMask, Bits(15, 0));

constexpr uint32_t kFormat = 18;
constexpr RegField kDataFormat = In(kFormat, Bits(7, 0));
constexpr RegField kCodeType = In(kFormat, Bits(11, 8));

// Register 22: four bits per channel.
constexpr uint32_t kInput = 22;
constexpr uint32_t kInputChannels = 4;
constexpr RegField InpResist(uint32_t ch) { return In(kInput, Bit(static_cast<uint8_t>(4 * ch))); }
constexpr RegField DcCoupling(uint32_t ch) { return In(kInput, Bit(static_cast<uint8_t>(4 * ch + 1))); }
constexpr RegField InpFilter(uint32_t ch) { return In(kInput, Bit(static_cast<uint8_t>(4 * ch + 2))); }

// Register 23: the generic start-clock select and flag; this board's fields of it are in
// board_reg.
constexpr uint32_t kMode = 23;
constexpr RegField kStartClkSl = In(kMode, Bit(8));
constexpr RegField kReg23Bit9 = In(kMode, Bit(9));

// The first-time reset clears these registers.
constexpr uint32_t kFirstCleared = 1;
constexpr uint32_t kLastCleared = 31;

constexpr uint32_t kId = kBlockIdRegister;
constexpr uint32_t kFifoFlags = 0x103;
constexpr RegField kFifoKeep = In(kFifoFlags, Bit(9));
constexpr uint32_t kFifoDepth = 0x104;    // FIFO words
constexpr uint32_t kFifoWidth = 0x105;    // bits per FIFO word
constexpr uint32_t kPretrigDepth = 0x108; // FIFO words; 0: the FIFO depth applies

constexpr uint32_t kSpecific = 0x207; // value of SetSpecific sub-code 0, written only
constexpr uint32_t kReg208 = 0x208;
constexpr uint32_t kReg209 = 0x209;
constexpr RegField kReg209Value = In(kReg209, kLowHalf);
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
constexpr RegField kClockSource = In(kClock, Bits(7, 0));
constexpr RegField kClockInv = In(kClock, Bit(8));

// The whole register: exponent n of the sampling-clock divider 2^n.
constexpr uint32_t kDivider = 20;

// Fixed-range kind: a range code per channel; step-attenuator kind: 20 minus the gain in dB.
constexpr uint32_t kInput = 21;
constexpr RegField kRangeCode[2] = {In(kInput, Bits(3, 0)), In(kInput, Bits(7, 4))};
constexpr RegField kAttenuation[2] = {In(kInput, Bits(4, 0)), In(kInput, Bits(12, 8))};

// Register 23 (adc_reg::kMode) also holds the generic start-clock select (bit 8) and flag (bit 9).
constexpr RegField kCtrlFlag = In(adc_reg::kMode, Bit(2));
constexpr RegField kComparatorSource = In(adc_reg::kMode, Bits(6, 4));
} // namespace board_reg

// Main-block registers 0 (control), 5 (start) and 14 (DAC load) are those of main_reg.
namespace board_main_reg {
// Register 0 read with REGCMD_STATUS: bit 0 tells that the start DAC accepts a value.
constexpr Field kReady = Bit(0);

// Base-module settings of a board that starts as master.
constexpr RegField kMasterStartBits = In(main_reg::kControl, Bits(6, 4));
constexpr FieldValue kMasterStart{kMasterStartBits, 7};
constexpr RegField kStartLow = In(main_reg::kStart, Bits(4, 0)); // bits 0, 1, 4 cleared, bits 2, 3 set
constexpr uint32_t kStartLowMaster = 0x0C;
constexpr RegField kStartBit7 = In(main_reg::kStart, Bit(7)); // cleared
static_assert(kStartLowMaster <= FieldMax(kStartLow));

// Bits set in master mode 2.
constexpr uint32_t kMasterMode = 21;
constexpr RegField kMasterModeBits = In(kMasterMode, Bits(6, 4));
constexpr FieldValue kMasterModeSet{kMasterModeBits, 7};
} // namespace board_main_reg

namespace board_dac {
constexpr uint32_t kGainTuning = 1; // + channel
constexpr uint32_t kCoarseBias = 3; // + channel; the amplifier control on the amplifier kind
constexpr uint32_t kFineBias = 5;   // + channel; held at kAmplifierHold on the amplifier kind
constexpr uint32_t kThreshold = 7;
constexpr uint8_t kAmplifierHold = 128;
} // namespace board_dac

} // namespace mivex
