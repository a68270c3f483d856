// Input channels: range and gain as two views of one setting for the three input kinds, the
// coarse and fine bias DACs with their calibration, and the gain-tuning DAC.
#include <cmath>

#include "adc/constants.h"
#include "adc/dac.h"
#include "board/mivex_srv.h"
#include "mivex/board_constants.hpp"
#include "mivex/registers.hpp"

namespace mivex {

namespace {

using namespace board;

constexpr double kNoExcess = 1e9;

constexpr double kCalibrationUnit = 10000; // a calibration entry counts range/10000
constexpr uint32_t kVersionInvertsBias = 32;

// A plain ratio, not dB: on the fixed-range kind gain means nominal range over actual range. A
// zero range, as left by a failed read, gives gain 0 instead of a division by zero.
double RatioGain(double nominalV, double range) { return range != 0 ? nominalV / range : 0.0; }

double RangeForGain(uint16_t nominalMv, double gainDb) {
    return MillivoltsToVolts(nominalMv / std::pow(10.0, gainDb / 20));
}

// Each combination has its own entry as long as the range code is below 4 and the other three
// inputs are 0 or 1. Code 2 on channel 1 with resist 0 and dc 1 gives 2 + 4 + 16 = 22.
uint32_t BiasCalibrationIndex(uint32_t rangeCode, uint32_t ch, uint32_t resist, uint32_t dc) {
    return rangeCode + 4 * ch + 8 * resist + 16 * dc;
}

} // namespace

MIVEX_STATUS CAdcMivexSrv::CheckInput(const void *value, uint32_t ch) const {
    if (value == nullptr) return STATUS_BAD_ARG;
    if (Params() == nullptr) return STATUS_FAILED;
    return ch < kChannels ? STATUS_OK : STATUS_BAD_CHANNEL;
}

// Reads the parameter block without a null test, as NominalRange does, so callers must have tested
// Params() before, directly or through CheckInput.
uint32_t CAdcMivexSrv::InputKindOf() const { return FieldGet(kInputKind, Params()->SubType); }

double CAdcMivexSrv::NominalRange() const { return MillivoltsToVolts(Params()->InpRange); }

bool CAdcMivexSrv::FixedRangeCode(CModule *m, uint32_t ch, uint32_t *code) {
    *code = ReadField(m, adcBlock_, board_reg::kRangeCode[ch]);
    return *code < kRangeCount;
}

MIVEX_STATUS CAdcMivexSrv::SetInpRange(CModule *m, double *range, uint32_t ch) {
    const MIVEX_STATUS check = CheckInput(range, ch);
    if (check != STATUS_OK) return check;
    SrvParamBlock *p = Params();
    if (InputKindOf() != kKindFixedRanges) {
        double gain = 20 * std::log10(MillivoltsToVolts(p->InpRange) / *range);
        const MIVEX_STATUS status = SetGain(m, &gain, ch);
        if (status == STATUS_OK) *range = RangeForGain(p->InpRange, gain);
        return status;
    }
    // The nearest range not below the request, else the largest; a later equal range wins.
    int32_t candidate = -1;
    int32_t largest = -1;
    double smallestExcess = kNoExcess;
    for (uint32_t code = 0; code < kRangeCount; ++code) {
        const double r = p->InpRanges[code];
        const double excess = r - *range;
        if (excess >= 0 && excess <= smallestExcess) {
            smallestExcess = excess;
            candidate = static_cast<int32_t>(code);
        }
        if (r >= 0 && (largest < 0 || r >= p->InpRanges[largest])) largest = static_cast<int32_t>(code);
    }
    const int32_t chosen = candidate >= 0 ? candidate : largest;
    if (chosen < 0) return STATUS_NO_FIT;
    *range = p->InpRanges[chosen];
    UpdateReg(m, adcBlock_, board_reg::kRangeCode[ch], static_cast<uint32_t>(chosen));
    return STATUS_OK;
}

// A range code the driver never writes (above 3) reads as no range at all and fails.
MIVEX_STATUS CAdcMivexSrv::GetInpRange(CModule *m, double *range, uint32_t ch) {
    const MIVEX_STATUS check = CheckInput(range, ch);
    if (check != STATUS_OK) return check;
    SrvParamBlock *p = Params();
    if (InputKindOf() != kKindFixedRanges) {
        double gain = 0;
        const MIVEX_STATUS status = GetGain(m, &gain, ch);
        *range = RangeForGain(p->InpRange, gain);
        return status;
    }
    uint32_t code = 0;
    if (!FixedRangeCode(m, ch, &code)) {
        *range = 0.0;
        return STATUS_FAILED;
    }
    *range = p->InpRanges[code];
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::SetGain(CModule *m, double *gain, uint32_t ch) {
    const MIVEX_STATUS check = CheckInput(gain, ch);
    if (check != STATUS_OK) return check;
    switch (InputKindOf()) {
    case kKindFixedRanges: {
        // Nominal 1 V and gain 2 ask for 0.5 V. SetInpRange may settle on another range, so the
        // gain is worked out again from the range it reports.
        double range = NominalRange() / *gain;
        const MIVEX_STATUS status = SetInpRange(m, &range, ch);
        if (status == STATUS_OK) *gain = RatioGain(NominalRange(), range);
        return status;
    }
    case kKindAmplifier:
        return SetAmplifierGain(m, gain, ch);
    case kKindAttenuator:
        return SetAttenuatorGain(m, gain, ch);
    default:
        // No input control: the stage always works at 0 dB.
        *gain = 0.0;
        return STATUS_OK;
    }
}

MIVEX_STATUS CAdcMivexSrv::SetAmplifierGain(CModule *m, double *gain, uint32_t ch) {
    // NaN has to be refused before the clamp: fmax and fmin drop a NaN operand, which would turn
    // it into the lowest gain.
    if (std::isnan(*gain)) return STATUS_BAD_ARG;
    const double g = std::fmin(std::fmax(*gain, kAmpGain[0]), kAmpGain[kAmpPoints - 1]);
    // The bound stops i at the last segment, so i + 1 stays inside the tables. A gain exactly on a
    // breakpoint takes the lower segment, which gives the same voltage there.
    uint32_t i = 0;
    while (i + 2 < kAmpPoints && !(kAmpGain[i] <= g && g <= kAmpGain[i + 1])) ++i;
    const double dGain = kAmpGain[i + 1] - kAmpGain[i];
    const double dControl = kAmpControl[i + 1] - kAmpControl[i];
    // Interpolates the control voltage, cuts it to a whole DAC code, then runs the same line
    // backwards to learn the gain really set. For 0 dB the voltage is 0.97, the code 77.7 becomes
    // 77, that code stands for about 0.984 V, and the gain reported is about 0.16 dB.
    const double volts = kAmpControl[i] + (g - kAmpGain[i]) * dControl / dGain;
    const uint8_t code = static_cast<uint8_t>(kAmpZeroCode - kAmpZeroCode * volts / kAmpFullScale);
    const double achievedVolts = (code - kAmpZeroCode) * (-kAmpFullScale / kAmpZeroCode);
    const double achieved = kAmpGain[i] + (achievedVolts - kAmpControl[i]) * dGain / dControl;
    SrvParamBlock *p = Params();
    p->Gain[ch] = achieved;
    p->BiasCode[ch] = code;
    *gain = achieved;
    LoadDac(m, board_dac::kCoarseBias + ch, code);
    LoadDac(m, board_dac::kFineBias + ch, board_dac::kAmplifierHold);
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::SetAttenuatorGain(CModule *m, double *gain, uint32_t ch) {
    if (std::isnan(*gain)) return STATUS_BAD_ARG;
    const double g = std::fmin(std::fmax(*gain, kAttMinGain), kAttMaxGain);
    const uint32_t attenuation = static_cast<uint32_t>(kAttMaxGain - AttRealisedGain(g));
    UpdateReg(m, adcBlock_, board_reg::kAttenuation[ch], attenuation);
    Params()->Gain[ch] = g;
    *gain = g;
    return STATUS_OK;
}

// The amplifier and attenuator kinds answer from the parameter block, where the setters stored the
// gain, and do not read the hardware; the clamp bounds an entry that holds something else. The
// fixed-range kind derives the gain from the range code in the register.
MIVEX_STATUS CAdcMivexSrv::GetGain(CModule *m, double *gain, uint32_t ch) {
    const MIVEX_STATUS check = CheckInput(gain, ch);
    if (check != STATUS_OK) return check;
    SrvParamBlock *p = Params();
    switch (InputKindOf()) {
    case kKindFixedRanges: {
        double range = 0;
        const MIVEX_STATUS status = GetInpRange(m, &range, ch);
        *gain = RatioGain(NominalRange(), range);
        return status;
    }
    case kKindAmplifier:
        *gain = std::fmin(std::fmax(p->Gain[ch], kAmpGain[0]), kAmpGain[kAmpPoints - 1]);
        return STATUS_OK;
    case kKindAttenuator:
        *gain = std::fmin(std::fmax(p->Gain[ch], kAttMinGain), kAttMaxGain);
        return STATUS_OK;
    default:
        *gain = 0.0;
        return STATUS_OK;
    }
}

MIVEX_STATUS CAdcMivexSrv::SetBias(CModule *m, double *bias, uint32_t ch) {
    SrvParamBlock *p = Params();
    if (bias == nullptr || std::isnan(*bias)) return STATUS_BAD_ARG;
    if (p == nullptr) return STATUS_FAILED;
    if (InputKindOf() != kKindFixedRanges) return STATUS_UNSUPPORTED;
    if (ch >= kChannels) return STATUS_BAD_ARG;
    double range = 0;
    const MIVEX_STATUS status = GetInpRange(m, &range, ch);
    if (static_cast<int32_t>(status) < 0) return status;
    // A range of no span cannot scale the DACs.
    if (!(range > 0)) return STATUS_FAILED;

    const uint32_t inputBits = ReadReg(m, adcBlock_, adc_reg::kInput);
    uint32_t code = 0;
    if (!FixedRangeCode(m, ch, &code)) return STATUS_FAILED;
    const uint32_t index = BiasCalibrationIndex(code, ch, FieldGet(adc_reg::InpResist(ch), inputBits),
                                                FieldGet(adc_reg::DcCoupling(ch), inputBits));
    const double offset = p->BiasCal[index] * range / kCalibrationUnit;
    const bool inverted = p->Version >= kVersionInvertsBias;

    double x = (*bias - offset) / 2;
    if (inverted) x = -x;
    const DacCode coarse = EncodeDac(x, range);
    const DacCode fine = EncodeDac(x - coarse.achieved, range / kFineBiasScale);
    double volts = coarse.achieved + fine.achieved;
    if (inverted) volts = -volts;

    *bias = 2 * volts + offset;
    p->BiasAchieved[ch] = *bias;
    p->BiasCode[ch] = coarse.code;
    p->FineCode[ch] = fine.code;
    LoadDac(m, board_dac::kCoarseBias + ch, coarse.code);
    LoadDac(m, board_dac::kFineBias + ch, fine.code);
    return status;
}

MIVEX_STATUS CAdcMivexSrv::GetBias(CModule *, double *bias, uint32_t ch) {
    const SrvParamBlock *p = Params();
    if (bias == nullptr) return STATUS_BAD_ARG;
    if (p == nullptr) return STATUS_FAILED;
    if (InputKindOf() != kKindFixedRanges) return STATUS_UNSUPPORTED;
    if (ch >= kChannels) return STATUS_BAD_ARG;
    *bias = p->BiasAchieved[ch];
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::SetGainTuning(CModule *m, double *value, uint32_t ch) {
    const MIVEX_STATUS check = CheckInput(value, ch);
    if (check != STATUS_OK) return check;
    if (std::isnan(*value)) return STATUS_BAD_ARG;
    SrvParamBlock *p = Params();
    // The caller's value is replaced by what the DAC code really stands for, and the same figure
    // is kept for GetGainTuning.
    const DacCode dac = EncodeDac(*value, kGainTuningScale);
    *value = dac.achieved;
    p->GainTuning[ch] = dac.achieved;
    p->BoardTuneCode[ch] = dac.code;
    LoadDac(m, board_dac::kGainTuning + ch, dac.code);
    return STATUS_OK;
}

MIVEX_STATUS CAdcMivexSrv::GetGainTuning(CModule *, double *value, uint32_t ch) {
    const MIVEX_STATUS check = CheckInput(value, ch);
    if (check != STATUS_OK) return check;
    SrvParamBlock *p = Params();
    *value = p->GainTuning[ch];
    return STATUS_OK;
}

} // namespace mivex
