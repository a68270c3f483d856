// Generic operations against the simulated board: numeric examples as tables, exact register
// effects and the master rule.
#include <cmath>

#include "adc_fixture.h"
#include "case_print.h"
#include "mivex/registers.hpp"

namespace mivex::test {
namespace {

using Writes_t = std::vector<std::vector<uint32_t>>;
using AdcOperationTest = AdcFixture;

// With bit 0x10 clear in both control registers there is no master. Setting the source or rate
// then answers a note and leaves the registers and the caller's rate alone, while reading still
// works: the source counts as 4, whose frequency is the external clock.
TEST_F(AdcOperationTest, NoMasterLeavesClockAndRateAlone) {
    EXPECT_EQ(srv_->SetClkSource(module_.get(), 3), STATUS_NOTE_NO_MASTER);
    double rate = 1e6;
    EXPECT_EQ(srv_->SetRate(module_.get(), &rate, 3, 1e8), STATUS_NOTE_NO_MASTER);
    EXPECT_EQ(rate, 1e6);
    EXPECT_TRUE(Writes().empty());
    uint32_t source = 0;
    EXPECT_EQ(srv_->GetClkSource(module_.get(), &source), STATUS_OK);
    EXPECT_EQ(source, 4u);
    double clock = 0;
    EXPECT_EQ(srv_->GetClkValue(module_.get(), source, &clock), STATUS_OK);
    EXPECT_EQ(clock, 100000000.0);
    // Without a master the divider counts as 1.
    EXPECT_EQ(srv_->GetRate(module_.get(), &rate, 5e7), STATUS_OK);
    EXPECT_EQ(rate, 5e7);
}

// The clock source goes to whichever block is master at the time of the call, so a cached choice
// would fail here. Once the ADC block takes over, 9 lands there and the main block keeps its old
// 7.
TEST_F(AdcOperationTest, MasterRuleIsEvaluatedEveryCall) {
    SetReg(kMain, main_reg::kControl, 0x10);
    EXPECT_EQ(srv_->SetClkSource(module_.get(), 7), STATUS_OK);
    EXPECT_EQ(Reg(kMain, main_reg::kClockSource), 7u);
    SetReg(kAdc, adc_reg::kControl, 0x10); // both master: the ADC block wins
    EXPECT_EQ(srv_->SetClkSource(module_.get(), 9), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, adc_reg::kClockSource), 9u);
    EXPECT_EQ(Reg(kMain, main_reg::kClockSource), 7u);
    uint32_t source = 0;
    srv_->GetClkSource(module_.get(), &source);
    EXPECT_EQ(source, 9u);
}

// A clock and a requested rate, with the divider expected in the register and the rate it really
// gives.
struct RateCase {
    double clock, request;
    uint32_t divider;
    double achieved;
};
void PrintTo(const RateCase &c, std::ostream *os) { CaseFields{os}("clock", c.clock)("request", c.request); }

class SetRateTest : public AdcFixture, public ::testing::WithParamInterface<RateCase> {};

// The ADC block has to be made master first, since SetRate writes no divider without one. The
// caller's rate is replaced by the achieved one, and GetRate must work out the same number from
// the register.
TEST_P(SetRateTest, DividerAndAchievedRate) {
    const RateCase c = GetParam();
    SetReg(kAdc, adc_reg::kControl, 0x10);
    double rate = c.request;
    EXPECT_EQ(srv_->SetRate(module_.get(), &rate, 3, c.clock), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, adc_reg::kDivider), c.divider);
    EXPECT_DOUBLE_EQ(rate, c.achieved);
    double back = 0;
    EXPECT_EQ(srv_->GetRate(module_.get(), &back, c.clock), STATUS_OK);
    EXPECT_DOUBLE_EQ(back, c.achieved);
}

// The divider is floor(clock / rate + 0.5), at least 1. 1e8 / 3e7 is 3.33, so 3; 1e8 / 2.5e8 is
// 0.4, which rounds to 0 and is raised to 1. A request of 0 also gives 1, even when the clock is 0
// as well.
INSTANTIATE_TEST_SUITE_P(Examples, SetRateTest,
                         ::testing::Values(RateCase{1e8, 3e7, 3, 1e8 / 3}, RateCase{1e8, 0.0, 1, 1e8},
                                           RateCase{1e8, 2.5e8, 1, 1e8}, RateCase{1e8, 1e6, 100, 1e6},
                                           RateCase{0.0, 0.0, 1, 0.0}));

// A divider of 0 in the register must not lead to a division; the rate is reported as 0 instead of
// infinity.
TEST_F(AdcOperationTest, DividerZeroReportsRateZero) {
    SetReg(kAdc, adc_reg::kControl, 0x10);
    SetReg(kAdc, adc_reg::kDivider, 0);
    double rate = -1;
    EXPECT_EQ(srv_->GetRate(module_.get(), &rate, 1e8), STATUS_OK);
    EXPECT_EQ(rate, 0.0);
}

// The command carries no clock, so it looks up the current source and that source's frequency. A
// ratio of exactly 2.5 also pins the direction of rounding: it goes up to 3.
TEST_F(AdcOperationTest, RateCommandUsesCurrentSourceAndItsFrequency) {
    SetReg(kAdc, adc_reg::kControl, 0x10);
    SetReg(kAdc, adc_reg::kClockSource, 1); // RefGen1 = 125 MHz
    double rate = 5e7;
    EXPECT_EQ(Cmd(ADC_SET_RATE, &rate), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, adc_reg::kDivider), 3u); // floor(2.5 + 0.5)
    EXPECT_DOUBLE_EQ(rate, 125e6 / 3);
    rate = 0;
    EXPECT_EQ(Cmd(ADC_GET_RATE, &rate, 2), STATUS_OK);
    EXPECT_DOUBLE_EQ(rate, 125e6 / 3);
}

struct ClkValueCase {
    uint32_t source;
    double in;
    double out;      // value written back
    uint32_t extClk; // BaseExtClk afterwards
};
void PrintTo(const ClkValueCase &c, std::ostream *os) { CaseFields{os}("source", c.source)("value", c.in); }

class ClkValueTest : public AdcFixture, public ::testing::WithParamInterface<ClkValueCase> {};

// BaseExtClk is checked in every case, so a fixed source that changed the stored external clock
// would fail too.
TEST_P(ClkValueTest, FixedSourcesReportSettableOnesStore) {
    const ClkValueCase c = GetParam();
    double v = c.in;
    EXPECT_EQ(srv_->SetClkValue(module_.get(), c.source, &v), STATUS_OK);
    EXPECT_EQ(v, c.out);
    EXPECT_EQ(srv_->Params()->BaseExtClk, c.extClk);
}

// Sources 0, 1 and 2 overwrite the caller's value with their own frequency. Sources 3, 10 and 13
// store it rounded to BaseExtClk but leave the caller's fraction alone: 29999999.5 is stored as
// 30000000. Source 7 accepts a value and stores nothing. The rounding is a floor after adding 0.5,
// so -1.0 stays -1 and is kept as 0xFFFFFFFF; 2^32 keeps only its low 32 bits, which are 0.
INSTANTIATE_TEST_SUITE_P(
    Sources, ClkValueTest,
    ::testing::Values(ClkValueCase{0, 5.0, 66000000.0, 100000000}, ClkValueCase{1, 5.0, 125000000.0, 100000000},
                      ClkValueCase{2, 5.0, 100000000.0, 100000000}, ClkValueCase{3, 29999999.5, 29999999.5, 30000000},
                      ClkValueCase{13, 29999999.4, 29999999.4, 29999999}, ClkValueCase{7, 1234.0, 1234.0, 100000000},
                      ClkValueCase{3, -1.0, -1.0, 0xFFFFFFFF}, ClkValueCase{10, 4294967296.0, 4294967296.0, 0}));

// Source 7 reads the external clock although setting a value for it does not store one. Source 5
// reads as 0, and a NaN given to source 4 is stored as 0.
TEST_F(AdcOperationTest, ClockValueOfSourceSevenIsTheExternalClock) {
    double v = 0;
    EXPECT_EQ(srv_->GetClkValue(module_.get(), 7, &v), STATUS_OK);
    EXPECT_EQ(v, 100000000.0);
    EXPECT_EQ(srv_->GetClkValue(module_.get(), 5, &v), STATUS_OK);
    EXPECT_EQ(v, 0.0);
    v = std::nan("");
    EXPECT_EQ(srv_->SetClkValue(module_.get(), 4, &v), STATUS_OK);
    EXPECT_EQ(srv_->Params()->BaseExtClk, 0u);
}

// The main block is master here, so the source lands in its register. The 42.0 has to be replaced,
// since source 1 has a fixed frequency.
TEST_F(AdcOperationTest, ClkModeWithFixedSourceReportsItsFrequency) {
    SetReg(kMain, main_reg::kControl, 0x10);
    AdcClkMode mode{1, 42.0};
    EXPECT_EQ(Cmd(ADC_SET_CLKMODE, &mode), STATUS_OK);
    EXPECT_EQ(mode.value, 125000000.0);
    EXPECT_EQ(Reg(kMain, main_reg::kClockSource), 1u);
    AdcClkMode back{0, 0};
    EXPECT_EQ(Cmd(ADC_GET_CLKMODE, &back), STATUS_OK);
    EXPECT_EQ(back.source, 1u);
    EXPECT_EQ(back.value, 125000000.0);
}

// The steps run in the order clock value, source, rate. Without a master the second one stops the
// command, but the first has already stored 80000000 in BaseExtClk; the refusal does not roll it
// back. With a master, source 3 is written before the divider 8e7 / 1e6 = 80.
TEST_F(AdcOperationTest, SyncModeStopsWhenTheSourceIsRefused) {
    AdcSyncMode mode{3, 8e7, 1e6};
    EXPECT_EQ(Cmd(ADC_SET_SYNCMODE, &mode), STATUS_NOTE_NO_MASTER);
    EXPECT_EQ(mode.rate, 1e6);
    EXPECT_EQ(srv_->Params()->BaseExtClk, 80000000u);
    EXPECT_TRUE(Writes().empty());
    SetReg(kAdc, adc_reg::kControl, 0x10);
    EXPECT_EQ(Cmd(ADC_SET_SYNCMODE, &mode), STATUS_OK);
    EXPECT_EQ(Writes(), (Writes_t{{kAdc, 3, 3}, {kAdc, 4, 80}}));
    AdcSyncMode back{0, 0, 0};
    EXPECT_EQ(Cmd(ADC_GET_SYNCMODE, &back), STATUS_OK);
    EXPECT_EQ(back.source, 3u);
    EXPECT_EQ(back.clock, 8e7);
    EXPECT_EQ(back.rate, 1e6);
}

// Mode 2 gives the master bit 0x10 to the main block and rewrites the ADC control register without
// it, keeping its 0x40. Both writes are expected even though the ADC block was not master before.
TEST_F(AdcOperationTest, MasterModeBits) {
    EXPECT_EQ(srv_->SetMaster(module_.get(), 2), STATUS_OK);
    EXPECT_EQ(Writes(), (Writes_t{{kMain, 0, 0x10}, {kAdc, 0, 0x40}}));
    uint32_t mode = 0;
    EXPECT_EQ(srv_->GetMaster(module_.get(), &mode), STATUS_OK);
    EXPECT_EQ(mode, 2u);
    srv_->SetMaster(module_.get(), 1);
    srv_->GetMaster(module_.get(), &mode);
    EXPECT_EQ(mode, 1u);
}

// Both fields are cut to their width before they are merged: the mask to 16 bits, so 0x12345
// becomes 0x2345, and the code type to 4 bits at position 8, so 0x15 becomes 5.
TEST_F(AdcOperationTest, ChannelMaskAndCodeTypeKeepOtherBits) {
    SetReg(kAdc, adc_reg::kChanMask, 0xFFFF0000);
    srv_->SetChanMask(module_.get(), 0x12345);
    EXPECT_EQ(Reg(kAdc, adc_reg::kChanMask), 0xFFFF2345u);
    uint32_t v = 0;
    srv_->GetChanMask(module_.get(), &v);
    EXPECT_EQ(v, 0x2345u);
    SetReg(kAdc, adc_reg::kFormat, 0xFFFFF0FF);
    srv_->SetCodeType(module_.get(), 0x15);
    EXPECT_EQ(Reg(kAdc, adc_reg::kFormat), 0xFFFFF5FFu);
    srv_->GetCodeType(module_.get(), &v);
    EXPECT_EQ(v, 5u);
}

// Each channel has four bits in the input register, starting at bit 4 * channel: resistance first,
// then coupling, then filter. Channel 3 resistance is bit 12, channel 2 coupling bit 9 and channel
// 0 filter bit 2, together 0x1204. These methods accept channels up to 3, while the commands
// refuse those not below the channel count.
TEST_F(AdcOperationTest, InputBitsPerChannelAndBitZeroRule) {
    EXPECT_EQ(srv_->SetInpResist(module_.get(), 1, 3), STATUS_OK);
    EXPECT_EQ(srv_->SetDcCoupling(module_.get(), 3, 2), STATUS_OK);
    EXPECT_EQ(srv_->SetInpFilter(module_.get(), 1, 0), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, adc_reg::kInput), 0x1204u);
    EXPECT_EQ(srv_->SetDcCoupling(module_.get(), 2, 2), STATUS_OK); // bit 0 of 2 is 0
    EXPECT_EQ(Reg(kAdc, adc_reg::kInput), 0x1004u);
    uint32_t v = 9;
    EXPECT_EQ(srv_->GetInpResist(module_.get(), &v, 3), STATUS_OK);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(srv_->SetInpFilter(module_.get(), 1, 4), STATUS_BAD_CHANNEL);
    EXPECT_EQ(srv_->GetDcCoupling(module_.get(), &v, 0xFFFFFFFF), STATUS_BAD_CHANNEL);
}

// A requested tuning, the 8-bit code it is stored as, and the tuning that code stands for.
struct DacCase {
    double in;
    uint8_t code;
    double achieved;
};
void PrintTo(const DacCase &c, std::ostream *os) { CaseFields{os}("tuning", c.in); }

class GainTuningTest : public AdcFixture, public ::testing::WithParamInterface<DacCase> {};

// The log is cleared for each channel, so exactly one write per call is expected. It goes to
// register 14 of the main block, with 5 + channel above the code: code 128 on channel 1 is 0x680.
TEST_P(GainTuningTest, EncodesWithFullScaleTen) {
    const DacCase c = GetParam();
    for (uint32_t ch = 0; ch < 2; ++ch) {
        ClearLog();
        double v = c.in;
        EXPECT_EQ(srv_->SetGainTuning(module_.get(), &v, ch), STATUS_OK);
        EXPECT_DOUBLE_EQ(v, c.achieved);
        EXPECT_EQ(srv_->Params()->FineCode[ch], c.code);
        EXPECT_EQ(Writes(), (Writes_t{{kMain, 14, ((5 + ch) << 8) | c.code}}));
        double back = 0;
        EXPECT_EQ(srv_->GetGainTuning(module_.get(), &back, ch), STATUS_OK);
        EXPECT_DOUBLE_EQ(back, c.achieved);
    }
}

// The code is 128 + value * 128 / 10, rounded and held within 0 to 255. A tuning of 10 would need
// 256, so it becomes 255 and reads back as 127 * 10 / 128 = 9.921875. One step is 0.078125, and
// 0.04 is just over half of it, hence 129.
INSTANTIATE_TEST_SUITE_P(Examples, GainTuningTest,
                         ::testing::Values(DacCase{10, 255, 9.921875}, DacCase{-10, 0, -10}, DacCase{0, 128, 0},
                                           DacCase{0.04, 129, 0.078125}, DacCase{12, 255, 9.921875},
                                           DacCase{-12, 0, -10}));

// Tuning has only two channels, and the bound is checked before any access, for the get as well as
// the set.
TEST_F(AdcOperationTest, GainTuningChannelBound) {
    double v = 1;
    EXPECT_EQ(srv_->SetGainTuning(module_.get(), &v, 2), STATUS_BAD_CHANNEL);
    EXPECT_EQ(srv_->GetGainTuning(module_.get(), &v, 2), STATUS_BAD_CHANNEL);
    EXPECT_TRUE(Log().empty());
}

// A service whose input range is known, so that the generic bias can work.
class RangedSrv : public CAdcSrv {
public:
    using CAdcSrv::CAdcSrv;
    MIVEX_STATUS GetInpRange(CModule *, double *range, uint32_t) override {
        *range = fullScale;
        return STATUS_OK;
    }
    // Can be changed during a test, so one service can show both a usable range and a range of 0.
    double fullScale = 0.5;
};

// The base class encodes the bias but must get the range from the override; its own GetInpRange
// would leave the bias unset. With a range of 0.5, 0.25 becomes 128 + 64 = 192, or 0xC0, written
// below the selector 3 as 0x3C0.
TEST_F(AdcOperationTest, BiasAsksTheRangeVirtually) {
    srv_ = std::make_unique<RangedSrv>(module_.get());
    Bind(*srv_);
    uint32_t result[2];
    Capture(*srv_, result);
    // Cleared after Capture, so that the bias is the only write compared.
    ClearLog();
    AdcChanValue rec{0.25, 0};
    EXPECT_EQ(Cmd(ADC_SET_BIAS, &rec), STATUS_OK);
    EXPECT_EQ(rec.value, 0.25);
    EXPECT_EQ(srv_->Params()->BiasCode[0], 192);
    EXPECT_EQ(Writes(), (Writes_t{{kMain, 14, 0x3C0}}));
    AdcChanValue back{0, 0};
    EXPECT_EQ(Cmd(ADC_GET_BIAS, &back), STATUS_OK);
    EXPECT_EQ(back.value, 0.25);
    // A range of 0 must not fault the encoding.
    static_cast<RangedSrv *>(srv_.get())->fullScale = 0.0;
    double zero = 0.0;
    EXPECT_EQ(srv_->SetBias(module_.get(), &zero, 1), STATUS_OK);
    EXPECT_EQ(srv_->SetBias(module_.get(), &zero, 2), STATUS_BAD_CHANNEL);
}

// ---- start, pretrigger, counters, title ----

TEST_F(AdcOperationTest, StartModeOnMasterAdcChangesOnlyItsRegister5) {
    // With the ADC block as master the main block is left alone. In 0xA563 the source is 3, 0x40
    // the inverted start, 0x500 the stop source and 0x8000 the restart. The 0x2020 and the upper
    // half were there before and must be kept.
    SetReg(kAdc, adc_reg::kControl, 0x10);
    SetReg(kAdc, adc_reg::kStart, 0xFFFF2020);
    AdcStartMode mode{3, 1, 0, 5, 0, 1};
    EXPECT_EQ(srv_->SetStartMode(module_.get(), &mode), STATUS_OK);
    EXPECT_EQ(Writes(), (Writes_t{{kAdc, 5, 0xFFFFA563}}));
    AdcStartMode back{};
    srv_->GetStartMode(module_.get(), &back);
    EXPECT_EQ(back.startSource, 3);
    EXPECT_EQ(back.startInverting, 1);
    EXPECT_EQ(back.startMode, 0);
    EXPECT_EQ(back.stopSource, 5);
    EXPECT_EQ(back.stopInverting, 0);
    EXPECT_EQ(back.restart, 1);
}

// The main block takes the caller's start settings, but stop source 5 is stored as 12, and reading
// back gives 12, not 5. The ADC block gets a fixed word with source 4.
TEST_F(AdcOperationTest, StartModeFollowsTheBaseModule) {
    SetReg(kMain, main_reg::kControl, 0x10);
    AdcStartMode mode{3, 1, 0, 5, 0, 1};
    EXPECT_EQ(srv_->SetStartMode(module_.get(), &mode), STATUS_OK);
    const uint32_t mainStart = 3 | 0x40 | (12u << 8) | 0x8000;
    // The whole log is compared because order counts: both control registers are read to find the
    // master, and the main block is set up before the ADC block. The ADC start register is written
    // without being read, so its old bits are not kept.
    const auto log = Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], (std::vector<uint32_t>{REGCMD_READ, kAdc, 0, 0x40}));
    EXPECT_EQ(log[1], (std::vector<uint32_t>{REGCMD_READ, kMain, 0, 0x10}));
    EXPECT_EQ(log[2], (std::vector<uint32_t>{REGCMD_READ, kMain, 5, 0}));
    EXPECT_EQ(log[3], (std::vector<uint32_t>{REGCMD_WRITE, kMain, 5, mainStart}));
    EXPECT_EQ(log[4], (std::vector<uint32_t>{REGCMD_WRITE, kAdc, 5, 4u | 0x80 | 0x8000}));
    AdcStartMode back{};
    srv_->GetStartMode(module_.get(), &back);
    EXPECT_EQ(back.startSource, 3);
    EXPECT_EQ(back.stopSource, 12);
}

// With no master the requested start source 3 is replaced by 4 in the main block too, yet the stop
// source stays 5 and is not turned into 12.
TEST_F(AdcOperationTest, StartModeWithoutMasterUsesSource4) {
    AdcStartMode mode{3, 1, 0, 5, 0, 1};
    srv_->SetStartMode(module_.get(), &mode);
    EXPECT_EQ(Reg(kMain, 5), 4u | 0x40 | (5u << 8) | 0x8000);
    EXPECT_EQ(Reg(kAdc, 5), 4u | 0x80 | 0x8000);
}

// The FIFO geometry and requested size, with the threshold expected in the register and the size
// handed back.
struct PretrigCase {
    uint32_t width, fifoDepth, pretrigDepth, size;
    uint32_t threshold, sizeBack;
};
void PrintTo(const PretrigCase &c, std::ostream *os) {
    CaseFields{os}("width", c.width)("fifo depth", c.fifoDepth)("pretrig depth", c.pretrigDepth)("size", c.size);
}

class PretrigTest : public AdcFixture, public ::testing::WithParamInterface<PretrigCase> {};

// The flagB value of 3 comes back as 1, since it is kept in a single bit; with the enable it makes
// the control word 0x5. GetPretrigMode must recover the size from the threshold alone.
TEST_P(PretrigTest, ThresholdAndSize) {
    const PretrigCase c = GetParam();
    sim_set_fifo(board_, kAdc, c.width, c.fifoDepth);
    SetReg(kAdc, adc_reg::kPretrigDepth, c.pretrigDepth);
    AdcPretrigMode mode{1, 0, 3, c.size};
    EXPECT_EQ(srv_->SetPretrigMode(module_.get(), &mode), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, adc_reg::kPretrigThreshold), c.threshold);
    EXPECT_EQ(mode.size, c.sizeBack);
    EXPECT_EQ(Reg(kAdc, adc_reg::kPretrigControl), 0x5u);
    AdcPretrigMode back{};
    EXPECT_EQ(srv_->GetPretrigMode(module_.get(), &back), STATUS_OK);
    EXPECT_EQ(back.enable, 1);
    EXPECT_EQ(back.flagA, 0);
    EXPECT_EQ(back.flagB, 1);
    EXPECT_EQ(back.size, c.sizeBack);
}

// The size becomes FIFO words of width / 32 samples, at least 2, and the threshold is the depth
// less those words. 1001 samples at 64 bits are 500 words: 4096 - 500 = 3596, and 1000 samples are
// handed back. A pretrigger depth of 0 means that the FIFO depth is used. The subtraction wraps,
// so 100 - 101 gives 0xFFFFFFFF. At width 0 the minimum of 2 words still applies, but they hold no
// samples.
INSTANTIATE_TEST_SUITE_P(Examples, PretrigTest,
                         ::testing::Values(PretrigCase{32, 8192, 0, 1000, 7192, 1000},
                                           PretrigCase{32, 8192, 0, 0, 8190, 2},
                                           PretrigCase{64, 8192, 4096, 1001, 3596, 1000},
                                           PretrigCase{32, 100, 0, 101, 0xFFFFFFFF, 101},
                                           PretrigCase{0, 8192, 0, 1000, 8190, 0}));

// A count in samples, the FIFO words expected in the register and the count handed back.
struct CountCase {
    uint32_t width, count, fifoWords, countBack;
};
void PrintTo(const CountCase &c, std::ostream *os) { CaseFields{os}("width", c.width)("count", c.count); }

class CounterTest : public AdcFixture, public ::testing::WithParamInterface<CountCase> {};

// Counter 1 uses register 7 and control bit 9, so the control word goes from 0x40 to 0x240. The
// caller's count is replaced by what the register can express.
TEST_P(CounterTest, FifoWordUnits) {
    const CountCase c = GetParam();
    sim_set_fifo(board_, kAdc, c.width, 8192);
    AdcCounter cnt{1, c.count};
    EXPECT_EQ(srv_->SetCnt(module_.get(), 1, &cnt), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 7), c.fifoWords);
    EXPECT_EQ(cnt.count, c.countBack);
    EXPECT_EQ(Reg(kAdc, adc_reg::kControl), 0x240u);
    AdcCounter back{};
    EXPECT_EQ(srv_->GetCnt(module_.get(), 1, &back), STATUS_OK);
    EXPECT_EQ(back.enable, 1);
    EXPECT_EQ(back.count, c.countBack);
}

// The count is divided by width / 32 and rounded down: at 128 bits 7 samples make 1 word, handed
// back as 4. Widths of 0 and 7 give a factor of 0, where the count must become 0 without a
// division.
INSTANTIATE_TEST_SUITE_P(Examples, CounterTest,
                         ::testing::Values(CountCase{32, 100, 100, 100}, CountCase{64, 101, 50, 100},
                                           CountCase{128, 7, 1, 4}, CountCase{0, 100, 0, 0}, CountCase{7, 100, 0, 0}));

// The number selects a register and a control bit, so anything above 2 has to be refused before
// either is touched.
TEST_F(AdcOperationTest, CounterNumberAboveTwoIsRefused) {
    AdcCounter cnt{1, 10};
    EXPECT_EQ(srv_->SetCnt(module_.get(), 3, &cnt), STATUS_BAD_ARG);
    EXPECT_EQ(srv_->GetCnt(module_.get(), 0xFFFFFFFF, &cnt), STATUS_BAD_ARG);
    EXPECT_TRUE(Log().empty());
}

struct TitleCase {
    uint32_t width, size, field, sizeBack;
};
void PrintTo(const TitleCase &c, std::ostream *os) { CaseFields{os}("width", c.width)("size", c.size); }

class TitleTest : public AdcFixture, public ::testing::WithParamInterface<TitleCase> {};

// The size shares the low byte with the enable in bit 7, so it has 7 bits. The register starts
// with its upper 24 bits set to show that they are kept.
TEST_P(TitleTest, SizeInFifoWords) {
    const TitleCase c = GetParam();
    sim_set_fifo(board_, kAdc, c.width, 8192);
    SetReg(kAdc, adc_reg::kTitle, 0xFFFFFF00);
    AdcTitleMode mode{1, c.size};
    EXPECT_EQ(srv_->SetTitleMode(module_.get(), &mode), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, adc_reg::kTitle), 0xFFFFFF80u | c.field);
    EXPECT_EQ(mode.size, c.sizeBack);
    AdcTitleMode back{};
    srv_->GetTitleMode(module_.get(), &back);
    EXPECT_EQ(back.enable, 1);
    EXPECT_EQ(back.size, c.sizeBack);
}

// At 64 bits, 20 samples are 10 words and come back as 20. 200 does not fit in 7 bits and leaves
// 200 - 128 = 72. A size of 5 is dropped to 0 while 8 is kept, and width 0 gives 0.
INSTANTIATE_TEST_SUITE_P(Examples, TitleTest,
                         ::testing::Values(TitleCase{32, 5, 0, 0}, TitleCase{32, 200, 72, 72}, TitleCase{32, 8, 8, 8},
                                           TitleCase{64, 20, 10, 20}, TitleCase{0, 20, 0, 0}));

// The low half is written first, to 0x20C, then the high half to 0x20D. The read takes 16 bits
// from each, so the 0xFFFF put above 0x1234 disappears while 0xCAFE is still there. GetReg20A
// joins its pair in the same way but returns twice the result: 0x10010 becomes 0x20020.
TEST_F(AdcOperationTest, TitleDataAndJoinedRegisters) {
    uint32_t v = 0xCAFEF00D;
    srv_->SetTitleData(module_.get(), &v);
    EXPECT_EQ(Writes(), (Writes_t{{kAdc, 0x20C, 0xF00D}, {kAdc, 0x20D, 0xCAFE}}));
    SetReg(kAdc, 0x20C, 0xFFFF1234);
    srv_->GetTitleData(module_.get(), &v);
    EXPECT_EQ(v, 0xCAFE1234u);
    SetReg(kAdc, 0x20A, 0x10);
    SetReg(kAdc, 0x20B, 1);
    srv_->GetReg20A(module_.get(), &v);
    EXPECT_EQ(v, 0x20020u);
}

TEST_F(AdcOperationTest, ControlBitsAndValues) {
    srv_->SetStartClkSl(module_.get(), 2);
    srv_->SetReg23Bit9(module_.get(), 4);
    EXPECT_EQ(Reg(kAdc, adc_reg::kMode), 0x300u);
    SetReg(kAdc, adc_reg::kReg9, 0x80);
    srv_->SetReg9Bit7(module_.get(), 2);
    srv_->SetReg9Code(module_.get(), 0x1F);
    EXPECT_EQ(Reg(kAdc, adc_reg::kReg9), 0xFu);
    uint32_t v = 1;
    srv_->SetCtrlBit6(module_.get(), &v);
    srv_->GetCtrlBit6(module_.get(), &v);
    EXPECT_EQ(v, 1u);
    ClearLog();
    SetReg(kAdc, adc_reg::kControl, 0x51);
    srv_->PulseCtrlBit1(module_.get());
    EXPECT_EQ(Writes(), (Writes_t{{kAdc, 0, 0x53}, {kAdc, 0, 0x51}}));
    ClearLog();
    srv_->SetReg208(module_.get(), 0xA5A5A5A5);
    EXPECT_EQ(Writes(), (Writes_t{{kAdc, 0x208, 0xA5A5A5A5}}));
}

// An unknown sub-code such as 5 succeeds without doing anything, so STATUS_OK does not prove a
// write. Sub-code 0 reads its value through the pointer in the record, which is why a null pointer
// there is refused separately.
TEST_F(AdcOperationTest, SpecificSubCodeZeroOnly) {
    uint32_t value = 77;
    AdcSpecific specific{5, &value};
    EXPECT_EQ(Cmd(ADC_SET_SPECIFIC, &specific), STATUS_OK);
    EXPECT_TRUE(Log().empty());
    specific.subCode = 0;
    EXPECT_EQ(Cmd(ADC_SET_SPECIFIC, &specific), STATUS_OK);
    EXPECT_EQ(Writes(), (Writes_t{{kAdc, 0x207, 77}}));
    specific.value = nullptr;
    EXPECT_EQ(Cmd(ADC_SET_SPECIFIC, &specific), STATUS_BAD_ARG);
    EXPECT_EQ(Cmd(ADC_GET_SPECIFIC, &specific), STATUS_UNSUPPORTED);
}

} // namespace
} // namespace mivex::test
