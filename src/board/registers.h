// Register map of the board: the registers of the ADC block that this model adds or uses, the
// main-block registers the board touches, and the numbers of the board's eight-bit DACs.
#pragma once

#include <cstdint>

#include "adc/register_field.h"
#include "adc/registers.h"

namespace mivex {

// Input channels of the board; per-channel fields and parameter-block entries exist for these.
constexpr uint32_t kBoardChannels = 2;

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

// The low four bits of SubType select the input stage; kinds 3 to 15 have no input control.
constexpr RegField kInputKind = Bits(3, 0);
constexpr uint32_t kKindFixedRanges = 0;
constexpr uint32_t kKindAmplifier = 1;
constexpr uint32_t kKindAttenuator = 2;

} // namespace mivex
