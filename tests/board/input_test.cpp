/*
 * Checks the analog input path: range, gain, bias and gain tuning for the different kinds of input
 * stage. The kind given to Bind decides how a request is met: by a table of four ranges, by an
 * amplifier set through the DAC, by a step attenuator in register 21, or not at all. Range and
 * gain are two views of one setting, linked by the nominal range. Setters overwrite the caller's
 * value with what was achieved, and the tests expect the matching getter to return the same
 * number.
 */
#include <cmath>
#include <vector>

#include "board_fixture.h"
#include "case_print.h"

namespace mivex::test {
namespace {

// Input-stage kinds as passed to Bind and StandParams; they select which gain and range rules
// apply.
constexpr uint32_t kFixed = 0;
constexpr uint32_t kAmplifier = 1;
constexpr uint32_t kAttenuator = 2;

// The code is the position of the chosen entry in ranges, counting unused entries, which are
// marked -1.
struct RangeCase {
    double ranges[4];
    double request;
    uint32_t code;
    double chosen;
};
void PrintTo(const RangeCase &c, std::ostream *os) {
    *os << "ranges " << c.ranges[0] << ' ' << c.ranges[1] << ' ' << c.ranges[2] << ' ' << c.ranges[3];
    CaseFields{os}(", request", c.request);
}

class FixedRangeTest : public BoardTest, public ::testing::WithParamInterface<RangeCase> {};

// A request of 1.5 lies midway between 1 and 2 and goes up to 2. A request of 7 exceeds the whole
// table and gets the largest entry.
TEST_P(FixedRangeTest, ChoosesTheRange) {
    const RangeCase &c = GetParam();
    SrvParamBlock params = StandParams(kFixed);
    for (int i = 0; i < 4; ++i) params.InpRanges[i] = c.ranges[i];
    Bind(params);
    for (uint32_t ch = 0; ch < 2; ++ch) {
        // The upper bits are ones to show that they survive. Each channel owns four bits, so code
        // 2 on channel 1 gives 0xFFFFFF20.
        SetReg(kAdc, 21, 0xFFFFFF00);
        double range = c.request;
        EXPECT_EQ(srv_.SetInpRange(&module_, &range, ch), STATUS_OK);
        EXPECT_EQ(range, c.chosen);
        EXPECT_EQ(Reg(kAdc, 21), 0xFFFFFF00u | (c.code << (4 * ch)));
        double back = 0;
        EXPECT_EQ(srv_.GetInpRange(&module_, &back, ch), STATUS_OK);
        EXPECT_EQ(back, c.chosen);
    }
}

INSTANTIATE_TEST_SUITE_P(Board, FixedRangeTest,
                         ::testing::Values(RangeCase{{0.5, 1, 2, 5}, 1.5, 2, 2.0}, RangeCase{{0.5, 1, 2, 5}, 7, 3, 5.0},
                                           RangeCase{{0.5, 1, 2, 5}, 0.2, 0, 0.5},
                                           RangeCase{{0.5, 1, 2, 5}, 1.0, 1, 1.0},
                                           RangeCase{{0.5, 1, 1, 5}, 0.8, 2, 1.0}, // later equal wins
                                           RangeCase{{5, 5, 1, -1}, 7, 1, 5.0},    // largest, later wins
                                           RangeCase{{-1, 2, -1, -1}, 0.5, 1, 2.0}));

class InputTest : public BoardTest {};

// When every entry is unusable, the caller's value and the register both have to stay as they
// were.
TEST_F(InputTest, NoUsableRangeIsNoFit) {
    SrvParamBlock params = StandParams(kFixed);
    for (int i = 0; i < 4; ++i) params.InpRanges[i] = -1;
    Bind(params);
    SetReg(kAdc, 21, 0x21);
    double range = 1.0;
    EXPECT_EQ(srv_.SetInpRange(&module_, &range, 0), STATUS_NO_FIT);
    EXPECT_EQ(range, 1.0);
    EXPECT_EQ(Reg(kAdc, 21), 0x21u);
}

TEST_F(InputTest, FixedRangeGainIsTheRatioToTheNominalRange) {
    Bind(kFixed);
    double gain = 2.0;
    EXPECT_EQ(srv_.SetGain(&module_, &gain, 0), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 21) & 0xFu, 0u);
    EXPECT_EQ(gain, 2.0);
    gain = 3.0; // asks 0.333 V: the 0.5 V range
    srv_.SetGain(&module_, &gain, 1);
    EXPECT_EQ(gain, 2.0);
    // Code 3 is the 5 V range, so the gain seen from the nominal 1 V is 1 / 5 = 0.2.
    SetReg(kAdc, 21, 0x3);
    EXPECT_EQ(srv_.GetGain(&module_, &gain, 0), STATUS_OK);
    EXPECT_EQ(gain, 0.2);
}

TEST_F(InputTest, RangeCodeBeyondTheFourRangesIsNotRead) {
    Bind(kFixed);
    // Channel 0 reads code 12 and channel 1 code 7, both past the last index of 3. Range and gain
    // are then reported as 0 with a failure.
    SetReg(kAdc, 21, 0x7C);
    double range = 9;
    EXPECT_EQ(srv_.GetInpRange(&module_, &range, 0), STATUS_FAILED);
    EXPECT_EQ(range, 0.0);
    EXPECT_EQ(srv_.GetInpRange(&module_, &range, 1), STATUS_FAILED);
    double gain = 9;
    EXPECT_EQ(srv_.GetGain(&module_, &gain, 0), STATUS_FAILED);
    EXPECT_EQ(gain, 0.0);
    sim_log_clear(board_);
    double bias = 0.1;
    // The bias calculation depends on the range, so it must stop before any DAC load and leave the
    // request unchanged.
    EXPECT_EQ(srv_.SetBias(&module_, &bias, 0), STATUS_FAILED);
    EXPECT_EQ(bias, 0.1);
    EXPECT_TRUE(DacLoads().empty());
}

// The check has to come before any register access and before the caller's value is touched.
// SetBias and GetBias answer STATUS_BAD_ARG for the same mistake.
TEST_F(InputTest, ChannelsBeyondTheTwoInputsAreRefused) {
    Bind(kAttenuator);
    double v = 1.0;
    EXPECT_EQ(srv_.SetGain(&module_, &v, 2), STATUS_BAD_CHANNEL);
    EXPECT_EQ(srv_.GetGain(&module_, &v, 2), STATUS_BAD_CHANNEL);
    EXPECT_EQ(srv_.SetInpRange(&module_, &v, 2), STATUS_BAD_CHANNEL);
    EXPECT_EQ(srv_.SetGainTuning(&module_, &v, 2), STATUS_BAD_CHANNEL);
    EXPECT_EQ(srv_.GetGainTuning(&module_, &v, 2), STATUS_BAD_CHANNEL);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(sim_log_count(board_), 0u);
}

struct AttenuatorCase {
    double gain;
    uint32_t attenuation;
    double reported;
};

// The gain is limited to -4..20 dB, cut toward zero and subtracted from 20: 5.9 gives 20 - 5 = 15,
// and -3.5 gives 20 + 3 = 23. The reported gain keeps its fraction, so the getter cannot be
// working from the whole-decibel register field alone.
TEST_F(InputTest, StepAttenuatorGains) {
    Bind(kAttenuator);
    const AttenuatorCase cases[] = {{25, 0, 20}, {-3.5, 23, -3.5}, {5.9, 15, 5.9}, {-9, 24, -4}, {0, 20, 0}};
    for (const AttenuatorCase &c : cases) {
        SetReg(kAdc, 21, 0xFFFFFFFF);
        double gain = c.gain;
        EXPECT_EQ(srv_.SetGain(&module_, &gain, 1), STATUS_OK);
        EXPECT_EQ(gain, c.reported);
        // Channel 1 has the five bits from bit 8 up; all other bits must remain ones.
        EXPECT_EQ(Reg(kAdc, 21), (0xFFFFFFFFu & ~0x1F00u) | (c.attenuation << 8)) << c.gain;
        double back = 0;
        srv_.GetGain(&module_, &back, 1);
        EXPECT_EQ(back, c.reported);
    }
    double nan = std::nan("");
    EXPECT_EQ(srv_.SetGain(&module_, &nan, 0), STATUS_BAD_ARG);
}

TEST_F(InputTest, StepAttenuatorRangeIsTheGainSeenFromTheNominalRange) {
    Bind(kAttenuator);
    double range = 0.5;
    EXPECT_EQ(srv_.SetInpRange(&module_, &range, 0), STATUS_OK);
    // Halving the range asks for 20 * log10(1 / 0.5) = 6.0206 dB, which is cut to 6 and leaves an
    // attenuation of 14.
    EXPECT_EQ(Reg(kAdc, 21) & 0x1Fu, 14u);
    EXPECT_NEAR(+P().Gain[0], 6.0206, 1e-4);
    // The range passes through decibels and back, so it is compared with a tolerance.
    EXPECT_NEAR(range, 0.5, 1e-12);
    double back = 0;
    EXPECT_EQ(srv_.GetInpRange(&module_, &back, 0), STATUS_OK);
    EXPECT_EQ(back, range);
    double gain = 0;
    srv_.GetGain(&module_, &gain, 1);
    EXPECT_EQ(gain, -3.0); // the block's initial gain of channel 1
}

// A higher gain means a smaller code, from 0 at 20 dB to 254 at -37 dB; a request of -40 is held
// at that end.
struct AmplifierCase {
    double gain;
    uint8_t code;
    double achieved;
    double tolerance; // 0: exact
};
void PrintTo(const AmplifierCase &c, std::ostream *os) { CaseFields{os}("gain", c.gain); }

class AmplifierTest : public BoardTest, public ::testing::WithParamInterface<AmplifierCase> {};

TEST_P(AmplifierTest, CodeAndAchievedGain) {
    const AmplifierCase &c = GetParam();
    Bind(kAmplifier);
    for (uint32_t ch = 0; ch < 2; ++ch) {
        // Cleared for each channel so that DacLoads returns only the loads of this one call.
        sim_log_clear(board_);
        double gain = c.gain;
        EXPECT_EQ(srv_.SetGain(&module_, &gain, ch), STATUS_OK);
        if (c.tolerance == 0) {
            EXPECT_EQ(gain, c.achieved);
        } else {
            EXPECT_NEAR(gain, c.achieved, c.tolerance);
        }
        EXPECT_EQ(P().BiasCode[ch], c.code);
        // A load word carries the DAC output number above the 8-bit code. The gain goes to output
        // 3 or 4, and output 5 or 6 is set to its middle, 128.
        EXPECT_EQ(DacLoads(), (std::vector<uint32_t>{((3 + ch) << 8) | c.code, ((5 + ch) << 8) | 128u}));
        double back = 0;
        srv_.GetGain(&module_, &back, ch);
        EXPECT_EQ(back, gain);
    }
}

INSTANTIATE_TEST_SUITE_P(Board, AmplifierTest,
                         ::testing::Values(AmplifierCase{20, 0, 20, 1e-9}, AmplifierCase{-40, 254, -37, 0},
                                           AmplifierCase{-37, 254, -37, 0}, AmplifierCase{-12.5, 127, -12.5, 0},
                                           AmplifierCase{0, 77, 0.1620, 1e-4}, AmplifierCase{10, 37, 10.0207, 1e-4}));

TEST_F(InputTest, AmplifierRangeFollowsTheGain) {
    Bind(kAmplifier);
    double range = 0.1; // 20 dB below the nominal 1 V
    EXPECT_EQ(srv_.SetInpRange(&module_, &range, 0), STATUS_OK);
    EXPECT_EQ(P().BiasCode[0], 0);
    EXPECT_NEAR(range, 0.1, 1e-9);
    double bias = 0.1;
    // On this kind the gain already occupies BiasCode and the DAC outputs that bias uses on the
    // fixed-range kind, and bias calls are refused.
    EXPECT_EQ(srv_.SetBias(&module_, &bias, 0), STATUS_UNSUPPORTED);
    EXPECT_EQ(srv_.GetBias(&module_, &bias, 0), STATUS_UNSUPPORTED);
}

// Kinds without an input control run at the nominal range, 0 dB, and touch no register.
class NoInputControlTest : public BoardTest, public ::testing::WithParamInterface<uint32_t> {};

// Requests succeed but are replaced by the fixed values, so callers must read back the result
// instead of relying on the status.
TEST_P(NoInputControlTest, NominalRangeAtZeroDecibels) {
    SrvParamBlock params = StandParams(GetParam());
    // The field is in thousandths of a volt: 2000 comes back as a range of 2.0.
    params.InpRange = 2000;
    Bind(params);
    double gain = 12;
    EXPECT_EQ(srv_.SetGain(&module_, &gain, 0), STATUS_OK);
    EXPECT_EQ(gain, 0.0);
    double range = 0.5;
    EXPECT_EQ(srv_.SetInpRange(&module_, &range, 1), STATUS_OK);
    EXPECT_EQ(range, 2.0);
    EXPECT_EQ(srv_.GetInpRange(&module_, &range, 0), STATUS_OK);
    EXPECT_EQ(range, 2.0);
    EXPECT_EQ(srv_.GetGain(&module_, &gain, 1), STATUS_OK);
    EXPECT_EQ(gain, 0.0);
    double bias = 0.1;
    EXPECT_EQ(srv_.SetBias(&module_, &bias, 0), STATUS_UNSUPPORTED);
    EXPECT_EQ(sim_log_count(board_), 0u);
}

INSTANTIATE_TEST_SUITE_P(Board, NoInputControlTest, ::testing::Values(3u, 9u, 15u, 0x13u),
                         [](const ::testing::TestParamInfo<uint32_t> &i) { return "Kind" + std::to_string(i.param); });

// Calibration entries are indexed by range code, plus 4 for channel 1, plus 8 and 16 for that
// channel's two bits in register 22. The last two rows of the table give 2 + 4 + 8 + 16 = 30 and 2
// + 4 = 6.
struct BiasCase {
    uint32_t ch;
    uint32_t rangeCode;
    uint32_t inputBits; // register 22
    uint32_t calIndex;
    int16_t entry;
    uint32_t version;
    double bias;
    uint8_t coarse;
    uint8_t fine;
    double achieved;
};
void PrintTo(const BiasCase &c, std::ostream *os) {
    CaseFields{os}("channel", c.ch)("range code", c.rangeCode)("input bits", c.inputBits)("entry", c.entry)(
        "version", c.version)("bias", c.bias);
}

class BiasTest : public BoardTest, public ::testing::WithParamInterface<BiasCase> {};

TEST_P(BiasTest, CoarseAndFineCodes) {
    const BiasCase &c = GetParam();
    SrvParamBlock params = StandParams(kFixed);
    params.Version = c.version;
    // Only the entry the call should pick is set by the row, so using a wrong index would change
    // the codes.
    params.BiasCal[c.calIndex] = c.entry;
    Bind(params);
    SetReg(kAdc, 21, c.rangeCode << (4 * c.ch));
    SetReg(kAdc, 22, c.inputBits);
    double bias = c.bias;
    EXPECT_EQ(srv_.SetBias(&module_, &bias, c.ch), STATUS_OK);
    EXPECT_EQ(bias, c.achieved);
    // The order counts too: the coarse code is loaded first, then the fine one.
    EXPECT_EQ(DacLoads(), (std::vector<uint32_t>{((3 + c.ch) << 8) | c.coarse, ((5 + c.ch) << 8) | c.fine}));
    EXPECT_EQ(P().BiasCode[c.ch], c.coarse);
    EXPECT_EQ(P().FineCode[c.ch], c.fine);
    double back = 0;
    EXPECT_EQ(srv_.GetBias(&module_, &back, c.ch), STATUS_OK);
    EXPECT_EQ(back, c.achieved);
}

INSTANTIATE_TEST_SUITE_P(Board, BiasTest,
                         ::testing::Values(BiasCase{0, 0, 0, 0, 0, 0, 0.1, 141, 126, 0.1},
                                           BiasCase{0, 0, 0, 0, 0, 32, 0.1, 115, 130, 0.1},
                                           BiasCase{0, 0, 0, 0, 100, 0, 0.1, 140, 130, 0.1003125},
                                           BiasCase{0, 0, 0, 0, 0, 0, 2.0, 255, 255, 1.09140625},
                                           BiasCase{0, 0, 0, 0, 0, 32, 2.0, 0, 0, 1.1},
                                           // channel 1, range code 2 (2 V), resistance and DC bits of channel 1 set:
                                           // entry 2 + 4 + 8 + 16; the channel-0 bits of register 22 must not count
                                           BiasCase{1, 2, 0x30, 30, 100, 0, 0.02, 128, 128, 0.02},
                                           BiasCase{1, 2, 0x03, 6, 100, 0, 0.02, 128, 128, 0.02}));

TEST_F(InputTest, BiasRefusals) {
    Bind(kFixed);
    double bias = 0.1;
    EXPECT_EQ(srv_.SetBias(&module_, &bias, 2), STATUS_BAD_ARG);
    EXPECT_EQ(srv_.GetBias(&module_, &bias, 2), STATUS_BAD_ARG);
    // A zero range is refused as well, with the requested bias kept and nothing sent to the DAC.
    P().InpRanges[0] = 0;
    EXPECT_EQ(srv_.SetBias(&module_, &bias, 0), STATUS_FAILED);
    EXPECT_EQ(bias, 0.1);
    EXPECT_TRUE(DacLoads().empty());
}

// Code 128 stands for 0 and one step is 10 / 128 = 0.078125. A request of 0.04 rounds to one step,
// code 129, while 12 is held at code 255, 127 steps or 9.921875.
TEST_F(InputTest, GainTuning) {
    Bind(kAttenuator);
    const struct {
        double value;
        uint8_t code;
        double achieved;
    } cases[] = {{12, 255, 9.921875}, {-10, 0, -10}, {0, 128, 0}, {0.04, 129, 0.078125}, {-12, 0, -10}};
    for (uint32_t ch = 0; ch < 2; ++ch) {
        for (const auto &c : cases) {
            sim_log_clear(board_);
            double value = c.value;
            EXPECT_EQ(srv_.SetGainTuning(&module_, &value, ch), STATUS_OK);
            EXPECT_EQ(value, c.achieved);
            EXPECT_EQ(DacLoads(), std::vector<uint32_t>{((1 + ch) << 8) | c.code});
            // Starts at 5, which no row expects, so a getter that writes nothing is caught.
            double back = 5;
            srv_.GetGainTuning(&module_, &back, ch);
            EXPECT_EQ(back, c.achieved);
        }
    }
}

} // namespace
} // namespace mivex::test
