/*
 * Tests SetStartMode and GetStartMode against a simulated board, checking the returned structure,
 * the stored parameters, the registers and the access log. A module is bound and registers are
 * seeded before the call under test, since the call's result depends on them. The parameterised
 * cases cover how a level becomes a DAC code; the others cover the ready bit, inversion and the
 * settings of a master board.
 */
#include <vector>

#include "board_fixture.h"
#include "case_print.h"

namespace mivex::test {
namespace {

struct ThresholdCase {
    uint32_t source;
    double level;
    uint8_t code;
    double achieved;
};
// GoogleTest finds this by argument-dependent lookup and prints source and level for a failing
// case instead of raw bytes.
void PrintTo(const ThresholdCase &c, std::ostream *os) { CaseFields{os}("source", c.source)("level", c.level); }

class ThresholdTest : public BoardTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdTest, CodeAndLevel) {
    const ThresholdCase &c = GetParam();
    Bind(0);
    SetReg(kAdc, 21, 0x00); // both channels at the 0.5 V range
    // Bits 4-6 start clear and the rest set, so the later check shows that the source lands there
    // and leaves its neighbours alone. Source 13 is masked to 5, which gives 0xFFFFFFDF.
    SetReg(kAdc, 23, 0xFFFFFF8F);
    MivexStartMode mode{c.source, 0, c.level, {}};
    EXPECT_EQ(srv_.SetStartMode(&module_, &mode), STATUS_OK);
    EXPECT_EQ(mode.level, c.achieved);
    EXPECT_EQ(DacLoads(), std::vector<uint32_t>{0x700u | c.code});
    EXPECT_EQ(P().ThresholdCode, c.code);
    EXPECT_EQ(Reg(kAdc, 23), 0xFFFFFF8Fu | ((c.source & 7u) << 4));

    MivexStartMode back{};
    EXPECT_EQ(srv_.GetStartMode(&module_, &back), STATUS_OK);
    EXPECT_EQ(back.comparatorSource, c.source & 7u);
    EXPECT_EQ(back.level, c.achieved);
}

// Code 128 is 0 V. Sources 0 and 1 span 0.5 V either way here, so 0.25 V gives 128 + 64 = 192.
// Source 3 spans 2.5 V: 1.0 V gives 179.2, stored as 179, which reads back as 51 * 2.5 / 128 =
// 0.99609375 V. Levels of 3 V and -3 V stop at codes 255 and 0.
INSTANTIATE_TEST_SUITE_P(Board, ThresholdTest,
                         ::testing::Values(ThresholdCase{3, 1.0, 179, 0.99609375},
                                           ThresholdCase{3, 3.0, 255, 2.48046875}, ThresholdCase{3, -3.0, 0, -2.5},
                                           ThresholdCase{0, 0.25, 192, 0.25}, ThresholdCase{1, -0.25, 64, -0.25},
                                           ThresholdCase{13, 0.0, 128, 0.0}));

class StartTest : public BoardTest {
protected:
    void SetUp() override { Bind(0); }
};

TEST_F(StartTest, WaitsForTheReadyBitBeforeTheThreshold) {
    sim_set_ready_after(board_, kMain, 3);
    MivexStartMode mode{3, 0, 1.0, {}};
    EXPECT_EQ(srv_.SetStartMode(&module_, &mode), STATUS_OK);
    EXPECT_EQ(sim_count(board_, REGCMD_STATUS, kMain, 0), 3u);
    // Register 23 first, then the polls, then the DAC.
    std::vector<uint32_t> order;
    // The log is reduced to markers: 0 for a status read, 23 for the register, 14 for the DAC
    // load. Other accesses are passed over.
    for (uint32_t i = 0; i < sim_log_count(board_); ++i) {
        const SimAccess *a = sim_log_at(board_, i);
        if (a->cmd == REGCMD_STATUS) order.push_back(0);
        if (a->cmd == REGCMD_WRITE && a->block == kAdc && a->reg == 23) order.push_back(23);
        if (a->cmd == REGCMD_WRITE && a->block == kMain && a->reg == kDacLoadReg) order.push_back(14);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{23, 0, 0, 0, 14}));
}

TEST_F(StartTest, ReadyBitThatNeverSetsFailsWithoutTheThreshold) {
    sim_set_ready_after(board_, kMain, SIM_NEVER);
    SetReg(kMain, 5, 0x1234);
    // Differs from the requested 1.0, so a level stored before the wait had succeeded would show.
    P().StartLevel = 0.5;
    MivexStartMode mode{3, 1, 1.0, {1, 0, 1, 2, 0, 0}};
    EXPECT_EQ(srv_.SetStartMode(&module_, &mode), STATUS_FAILED);
    EXPECT_EQ(mode.level, 1.0);
    EXPECT_EQ(+P().StartLevel, 0.5);
    EXPECT_TRUE(DacLoads().empty());
    EXPECT_EQ(Writes(kMain, 5), 0u);
    EXPECT_EQ(Writes(kAdc, 5), 0u);
    EXPECT_GT(sim_count(board_, REGCMD_STATUS, kMain, 0), 0u);
    EXPECT_LE(sim_count(board_, REGCMD_STATUS, kMain, 0), 10000u);
}

TEST_F(StartTest, GenericStartGetsTheBoardInversion) {
    SetReg(kAdc, 0, 0x10); // the ADC block is master: its register 5 holds the record
    MivexStartMode mode{3, 1, 0.0, {3, 0, 0, 5, 0, 0}};
    EXPECT_EQ(srv_.SetStartMode(&module_, &mode), STATUS_OK);
    EXPECT_EQ(mode.base.startInverting, 1);
    MivexStartMode back{};
    srv_.GetStartMode(&module_, &back);
    EXPECT_EQ(back.inverting, 1);
    EXPECT_EQ(back.base.startInverting, 1);
    EXPECT_EQ(back.base.startSource, 3);
}

// A board that starts as master also sets main register 0 bits 4-6 and rewrites register 5.
TEST_F(StartTest, MasterBoardSettings) {
    const struct {
        uint32_t adcControl;
        uint32_t mainControl;
        bool master;
    } cases[] = {{0x10, 0x00, true}, {0x00, 0x10, true}, {0x00, 0x00, false}};
    for (const auto &c : cases) {
        SetReg(kAdc, 0, c.adcControl);
        SetReg(kMain, 0, c.mainControl);
        SetReg(kMain, 5, 0);
        MivexStartMode mode{3, 0, 0.0, {0x1F, 0, 1, 0, 0, 0}};
        EXPECT_EQ(srv_.SetStartMode(&module_, &mode), STATUS_OK);
        // Main register 5 before the master step: 0 when the ADC block holds the record, otherwise
        // 0x9F or 0x84. Clearing 0x93 and setting 0x0C then leaves 0x0C in both master cases.
        const uint32_t generic = c.adcControl != 0 ? 0u : (c.mainControl != 0 ? 0x9Fu : 0x84u);
        if (c.master) {
            EXPECT_EQ(Reg(kMain, 0), c.mainControl | 0x70u);
            EXPECT_EQ(Reg(kMain, 5), (generic & ~0x93u) | 0x0Cu);
        } else {
            EXPECT_EQ(Reg(kMain, 0), c.mainControl);
            EXPECT_EQ(Reg(kMain, 5), generic);
        }
    }
}

} // namespace
} // namespace mivex::test
