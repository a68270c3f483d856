/*
 * Checks how the board picks a clock source, divides the clock down to a sampling rate and reports
 * both back. The divider tests go through a table of clock, limits and request, and read the
 * result from register 20, from the updated argument and from GetRate. The clock tests cover
 * register 19, which holds source and inversion together, and the external frequency kept in the
 * parameter block. Bit 8 of register 23 matters as well, since it decides what source 0 reports.
 */
#include <cmath>
#include <limits>

#include "board_fixture.h"
#include "case_print.h"

namespace mivex::test {
namespace {

// The expected rate is clock / 2^exponent, with exponents from 0 to 4.
struct DividerCase {
    const char *what;
    double clock;
    uint32_t minRate;
    uint32_t maxRate;
    double request;
    uint32_t exponent;
    double rate;
};

// A floor limits the divider: 10 MHz with a request of 1e5 stops at 8, giving 1.25e6, because 16
// would give 625e3. Divider 1 is exempt, so a 500 kHz clock still runs. The maximum comes first:
// 80e6 is nearer to 100e6 than to 50e6, yet a limit of 50e6 yields 50e6.
const DividerCase kDividerCases[] = {
    {"nearer the clock", 120e6, 10000000, 200000000, 100e6, 0, 120e6},
    {"tie goes to the higher rate", 120e6, 10000000, 200000000, 90e6, 0, 120e6},
    {"nearer half the clock", 120e6, 10000000, 200000000, 70e6, 1, 60e6},
    {"below the lowest allowed rate", 120e6, 10000000, 200000000, 5e6, 3, 15e6},
    {"clamped to the maximum first", 100e6, 10000000, 50000000, 80e6, 1, 50e6},
    {"at the clock", 100e6, 0, 200000000, 100e6, 0, 100e6},
    {"above the clock", 100e6, 0, 200000000, 150e6, 0, 100e6},
    {"zero clock", 0, 0, 200000000, 10e6, 0, 0},
    {"1 MHz floor without a minimum", 10e6, 0, 200000000, 1e5, 3, 1.25e6},
    {"largest divider is 16", 100e6, 0, 200000000, 1, 4, 6.25e6},
    {"even divider 1 below the floor", 500e3, 0, 200000000, 100e3, 0, 500e3},
    {"zero request", 100e6, 0, 200000000, 0, 4, 6.25e6},
    {"negative request", 100e6, 0, 200000000, -5, 4, 6.25e6},
    {"deviation beyond the limit falls back to 1", 1e12, 0, 4294967295u, 1, 0, 1e12},
    {"not a number", 100e6, 0, 200000000, std::numeric_limits<double>::quiet_NaN(), 0, 100e6},
};

class DividerTest : public BoardTest, public ::testing::WithParamInterface<DividerCase> {};

TEST_P(DividerTest, ChoosesThePowerOfTwo) {
    const DividerCase &c = GetParam();
    SrvParamBlock params = StandParams(0);
    params.MinRate = c.minRate;
    params.MaxRate = c.maxRate;
    Bind(params);
    // A preset that no row expects proves that exponent 0 is really written, and that the whole
    // register is replaced.
    SetReg(kAdc, 20, 0xFF);
    double rate = c.request;
    EXPECT_EQ(srv_.SetRate(&module_, &rate, 1, c.clock), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 20), c.exponent);
    EXPECT_EQ(rate, c.rate);
    // Starts at -1 so that the 0 expected for a zero clock must come from GetRate.
    double back = -1;
    EXPECT_EQ(srv_.GetRate(&module_, &back, c.clock), STATUS_OK);
    EXPECT_EQ(back, c.rate);
}

INSTANTIATE_TEST_SUITE_P(Board, DividerTest, ::testing::ValuesIn(kDividerCases),
                         [](const ::testing::TestParamInfo<DividerCase> &i) { return CaseName(i.param.what); });

class ClockTest : public BoardTest {
protected:
    void SetUp() override { Bind(); }
};

TEST_F(ClockTest, RateFromAnExponentBeyond32BitsFailsCleanly) {
    // A divider of 2^40 does not fit in 32 bits, so the call has to fail and zero the output
    // instead of shifting out of range.
    SetReg(kAdc, 20, 40);
    double rate = 5;
    EXPECT_EQ(srv_.GetRate(&module_, &rate, 100e6), STATUS_FAILED);
    EXPECT_EQ(rate, 0.0);
}

TEST_F(ClockTest, SourceAndInversionShareRegister19) {
    SetReg(kAdc, 19, 0xABCD0000);
    // Only the low byte of the source is stored, so 0x1281 becomes 0x81 and the upper half of the
    // register survives.
    EXPECT_EQ(srv_.SetClkSource(&module_, 0x1281), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 19), 0xABCD0081u);
    // Inversion is taken from bit 0 of the argument and kept in bit 8: 3 turns it on, and 2 below
    // turns it off.
    EXPECT_EQ(srv_.SetClkInv(&module_, 3), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 19), 0xABCD0181u);
    uint32_t source = 0;
    uint32_t inv = 0;
    srv_.GetClkSource(&module_, &source);
    srv_.GetClkInv(&module_, &inv);
    EXPECT_EQ(source, 0x81u);
    EXPECT_EQ(inv, 1u);
    srv_.SetClkInv(&module_, 2);
    EXPECT_EQ(Reg(kAdc, 19), 0xABCD0081u);
}

struct ClockValueCase {
    uint32_t source;
    uint32_t startClkSl;
    double asked;
    double returned;
    uint32_t extClk;
};

// Sources 1 and 2 replace the asked value with their fixed frequency. Source 0x81 stores the value
// rounded to whole hertz, 99999999.5 as 100000000, while the caller's fraction stays. Source 0
// gives 0 unless start-clock select is on, and then leaves the value alone, as source 7 does.
TEST_F(ClockTest, ClockValues) {
    const ClockValueCase cases[] = {
        {1, 0, 5.0, 100e6, 50000000},
        {2, 0, 5.0, 120e6, 50000000},
        {0, 0, 5.0, 0.0, 50000000},
        {0, 1, 5.0, 5.0, 50000000},
        {0x81, 0, 99999999.5, 99999999.5, 100000000},
        {0x81, 0, 99999999.4, 99999999.4, 99999999},
        {7, 0, 5.0, 5.0, 50000000},
    };
    for (const ClockValueCase &c : cases) {
        // Restored for each row, because the 0x81 rows overwrite it.
        P().ExtClk = 50000000;
        SetReg(kAdc, 23, c.startClkSl << 8);
        double value = c.asked;
        EXPECT_EQ(srv_.SetClkValue(&module_, c.source, &value), STATUS_OK);
        EXPECT_EQ(value, c.returned) << "source " << c.source;
        // The unary plus passes EXPECT_EQ a temporary, so no reference is bound to the field
        // itself.
        EXPECT_EQ(+P().ExtClk, c.extClk) << "source " << c.source;
    }
}

TEST_F(ClockTest, ExternalClockThatIsNoFrequencyIsRefused) {
    // One value below zero, one above the 32-bit range and one that compares false with
    // everything; the stored frequency must survive each.
    for (double bad : {-5.0, 5e9, std::numeric_limits<double>::quiet_NaN()}) {
        double value = bad;
        EXPECT_EQ(srv_.SetClkValue(&module_, 0x81, &value), STATUS_BAD_ARG);
        EXPECT_EQ(+P().ExtClk, 50000000u);
    }
}

// With start-clock select on, source 0 reports the external frequency, whereas source 3 reports 0
// even then.
TEST_F(ClockTest, ReportedFrequencies) {
    const struct {
        uint32_t source;
        uint32_t startClkSl;
        double value;
    } cases[] = {{0, 0, 0.0}, {0, 1, 50e6}, {1, 0, 100e6}, {2, 0, 120e6}, {0x81, 0, 50e6}, {3, 1, 0.0}};
    for (const auto &c : cases) {
        SetReg(kAdc, 23, c.startClkSl << 8);
        double value = -1;
        EXPECT_EQ(srv_.GetClkValue(&module_, c.source, &value), STATUS_OK);
        EXPECT_EQ(value, c.value) << "source " << c.source;
    }
}

} // namespace
} // namespace mivex::test
