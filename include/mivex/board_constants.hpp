// The board's fixed figures behind the legal values of its settings: input kinds, the sampling
// clock dividers and the divider choice, the gain limits of each input kind, the eight-bit DAC
// encoding and the DAC spans, the default range table and threshold span, and the named clock
// sources. The driver computes with these, and the settings schema (mivex/settings_schema.hpp)
// states them to the tools, so a limit a tool prints is the limit the driver applies.
//
// Figures that a submodule description may change (the range table, the nominal range, the rate
// limits, the threshold span) appear here only as the defaults of a description that says nothing.
#pragma once

#include <cmath>
#include <cstdint>

#include "mivex/abi.h"

namespace mivex::board {

// ---- Input kinds (bits 0-3 of the description's sub-type) ------------------------------------
constexpr uint32_t kKindFixedRanges = 0; // four fixed input ranges
constexpr uint32_t kKindAmplifier = 1;   // voltage-controlled amplifier driven by a DAC
constexpr uint32_t kKindAttenuator = 2;  // step attenuator in whole dB
constexpr uint32_t kKnownKinds = 3;      // kinds 3 to 15: no input control, 0 dB

// ---- Clock sources (register 19 bits 0-7) ----------------------------------------------------
constexpr uint32_t kClockNone = MIVEX_CLK_NONE;         // no clock of its own
constexpr uint32_t kClockGen0 = MIVEX_CLK_GEN0;         // submodule generator 0
constexpr uint32_t kClockGen1 = MIVEX_CLK_GEN1;         // submodule generator 1
constexpr uint32_t kClockExternal = MIVEX_CLK_EXTERNAL; // external clock input

// ---- Sampling clock divider (register 20 holds the exponent n of 2^n) --------------------------
constexpr double kDividers[] = {1, 2, 4, 8, 16};
constexpr uint32_t kDividerCount = sizeof kDividers / sizeof kDividers[0];
constexpr double kRateFloor = 1e6;       // the lowest rate the divider search goes down to, Hz
constexpr double kDeviationLimit = 1e10; // a choice at least this far off falls back to divider 1

// Exponent of the divider for a requested rate: the nearest of clock/1 ... clock/16 that stays
// at or above the description's minimum rate (and 1 MHz), the request first capped at the
// maximum rate; a tie goes to the higher rate. Never divides by a zero clock.
inline uint32_t ChooseDivider(double request, double clock, double minRate, double maxRate) {
    if (maxRate < request) request = maxRate;
    if (clock == 0) return 0;
    const double q = std::floor(clock / std::fmax(minRate, kRateFloor));
    uint32_t k = 0;
    for (uint32_t i = 0; i < kDividerCount; ++i) {
        if (kDividers[i] <= q) k = i;
    }
    uint32_t chosen = 0;
    double deviation = kDeviationLimit;
    if (request >= clock) {
        deviation = request - clock;
    } else if (clock / kDividers[k] > request) {
        chosen = k;
        deviation = clock / kDividers[k] - request;
    } else {
        for (uint32_t i = 0; i < k; ++i) {
            const double upper = clock / kDividers[i];
            const double lower = clock / kDividers[i + 1];
            if (lower <= request && request <= upper) {
                const bool nearerLower = request - lower < upper - request;
                chosen = nearerLower ? i + 1 : i;
                deviation = nearerLower ? request - lower : upper - request;
                break;
            }
        }
    }
    return deviation < kDeviationLimit ? chosen : 0;
}

// ---- Eight-bit DACs (bias, gain tuning, amplifier control, start threshold) -------------------
// A value x of full scale S takes code floor((x/S + 1) * 128 + 0.5), saturated to 0..255, and
// acts as (code/128 - 1) * S: from -S to S * 127/128 in steps of S/128.
constexpr uint32_t kDacCodes = 256;
constexpr uint32_t kDacMaxCode = kDacCodes - 1;
constexpr double kDacZeroCode = 128;
constexpr double DacStep(double fullScale) { return fullScale / kDacZeroCode; }
constexpr double DacMin(double fullScale) { return -fullScale; }
constexpr double DacMax(double fullScale) { return (kDacMaxCode / kDacZeroCode - 1.0) * fullScale; }

// Gain tuning: one DAC per channel, full scale 10 (a plain number).
constexpr double kGainTuningScale = 10.0;

// Bias (fixed-range kind only): a coarse DAC of full scale R (the channel's range) and a fine
// DAC of R/10, each acting at twice its value, plus the calibration offset.
constexpr double kBiasDacFactor = 2;
constexpr double kFineBiasScale = 10;
// The bias reachable with range r before calibration, and its finest step.
constexpr double BiasMin(double range) { return kBiasDacFactor * (DacMin(range) + DacMin(range / kFineBiasScale)); }
constexpr double BiasMax(double range) { return kBiasDacFactor * (DacMax(range) + DacMax(range / kFineBiasScale)); }
constexpr double BiasStep(double range) { return kBiasDacFactor * DacStep(range / kFineBiasScale); }

// ---- Gain of the amplifier kind: dB against control voltage, linear in between ---------------
constexpr uint32_t kAmpPoints = 9;
constexpr double kAmpGain[kAmpPoints] = {-37, -30, -25, -12.5, -5, 0, 5, 15, 20};
constexpr double kAmpControl[kAmpPoints] = {-2.5, -1.428, -1.028, 0, 0.53, 0.97, 1.37, 2.17, 2.5};
constexpr double kAmpFullScale = 2.5; // control DAC span, V
constexpr double kAmpZeroCode = 127;  // code at 0 V; codes fall as the voltage rises
constexpr double kAmpMinGain = kAmpGain[0];
constexpr double kAmpMaxGain = kAmpGain[kAmpPoints - 1];

// ---- Gain of the attenuator kind: whole dB, truncated toward zero ----------------------------
constexpr double kAttMinGain = -4;
constexpr double kAttMaxGain = 20; // attenuation 0
constexpr double kAttGainStep = 1;
// The gain the attenuator realises for a request: clamped, then whole dB toward zero.
inline double AttRealisedGain(double db) { return std::trunc(std::fmin(std::fmax(db, kAttMinGain), kAttMaxGain)); }

// ---- Fixed ranges and the description's defaults --------------------------------------------
constexpr uint32_t kRangeCount = 4;
constexpr uint32_t kDefaultRangesMv[kRangeCount] = {10000, 2000, 500, 100};
constexpr uint32_t kDefaultNominalRangeMv = 500;
constexpr uint32_t kDefaultMinRate = 1000000;   // Hz
constexpr uint32_t kDefaultMaxRate = 400000000; // Hz

// ---- FIFO words and the title ---------------------------------------------------------------
constexpr uint32_t kDefaultFifoWordBytes = 4; // ADC block register 0x105 (bits) / 8
constexpr uint32_t kMinTitleWords = 8;        // a smaller title size gives no title
constexpr uint32_t kEmptyPretrigGap = 2;      // FIFO words of pretrigger that a size of 0 gives

// ---- Start comparator ------------------------------------------------------------------------
constexpr uint32_t kComparatorSources = 8;         // 3 bits reach the hardware
constexpr uint32_t kChannelSources = 2;            // sources 0 and 1 watch an input channel
constexpr uint32_t kDefaultThresholdSpanMv = 2500; // threshold DAC full scale unless the base module says otherwise

} // namespace mivex::board
