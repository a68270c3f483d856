// The board's page-info record around the generic one, and applying it.
#include <gtest/gtest.h>

#include <memory>

#include "board_fixture.h"
#include "case_print.h"
#include "test_env.h"

namespace mivex::test {
namespace {

constexpr uint32_t kControlReg = 0;
constexpr uint32_t kMasterBit = 0x10;
constexpr uint32_t kChanMaskReg = 16;
constexpr uint32_t kModeReg = 23;
constexpr uint32_t kStartClkSlBit = 0x100;

class BoardPageTest : public BoardTest {
protected:
    // Deleter that hands a record back to the service that built it. It keeps a bare pointer, so a
    // Record must go out of scope before that service does.
    struct Free {
        CAdcSrv *srv;
        void operator()(void *p) const { srv->FreePageInfo(p); }
    };
    using Record = std::unique_ptr<void, Free>;

    // The result is null when GetPageInfo fails. unique_ptr then skips the deleter, but B and G
    // dereference without a check, so tests assert on the record first.
    Record Make() { return Record(srv_.GetPageInfo(&module_), Free{&srv_}); }
    static AdcMivexPageInfo &B(const Record &r) { return *static_cast<AdcMivexPageInfo *>(r.get()); }
    // The generic record is reached through the board record's own pointer, not by casting the
    // board record.
    static AdcPageInfo &G(const Record &r) { return *B(r).generic; }
};

// GetMaster reports 3 when the master bit is set in both the ADC and the main registers. Asserting
// that 3 first proves that the 1 in the record is a conversion and not simply the mode in force.
TEST_F(BoardPageTest, MasterModeThreeIsShownAsOne) {
    Bind();
    SetReg(kAdc, kControlReg, kMasterBit);
    SetReg(kMain, kControlReg, kMasterBit);
    uint32_t mode = 0;
    srv_.GetMaster(&module_, &mode);
    ASSERT_EQ(mode, 3u);
    const Record r = Make();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Val(B(r).size), ADC_MIVEX_PAGE_INFO_SIZE);
    EXPECT_EQ(Val(G(r).size), ADC_PAGE_INFO_SIZE);
    EXPECT_EQ(Val(G(r).master), 1u);
}

TEST_F(BoardPageTest, CodeTypeComesFromTheBlock) {
    SrvParamBlock p = StandParams(0);
    // Set in the block before binding, with no register touched by the test, so a 3 in the record
    // points to the block as its source.
    p.CodeType = 3;
    Bind(p);
    const Record r = Make();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Val(G(r).codeType), 3);
}

struct KindCase {
    uint32_t kind;
    bool gainsFilled;
};
void PrintTo(const KindCase &c, std::ostream *os) { CaseFields{os}("kind", c.kind); }

class BoardPageKind : public BoardPageTest, public ::testing::WithParamInterface<KindCase> {};

// Kind 0 must show what GetInpRange returns and leave the gains at 0. Kinds 1 and 2 must show the
// nominal 1000 mV and the gain that GetGain returns.
TEST_P(BoardPageKind, RangesAndGainsByInputKind) {
    Bind(GetParam().kind);
    const Record r = Make();
    ASSERT_NE(r, nullptr);
    for (uint32_t ch = 0; ch < 2; ++ch) {
        double range = 0.0, gain = 0.0;
        if (GetParam().gainsFilled) {
            srv_.GetGain(&module_, &gain, ch);
            EXPECT_DOUBLE_EQ(Val(G(r).inpRange[ch]), 1000.0) << "nominal range in mV, not scaled";
            EXPECT_DOUBLE_EQ(Val(B(r).gain[ch]), gain);
        } else {
            ASSERT_EQ(srv_.GetInpRange(&module_, &range, ch), STATUS_OK);
            EXPECT_DOUBLE_EQ(Val(G(r).inpRange[ch]), range);
            EXPECT_EQ(Val(B(r).gain[ch]), 0.0) << "gains are not filled for fixed ranges";
        }
    }
    EXPECT_EQ(Val(B(r).subType), GetParam().kind);
    EXPECT_DOUBLE_EQ(Val(B(r).inpRanges[3]), 5.0);
    EXPECT_EQ(Val(B(r).adcRefGen1), 120000000u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BoardPageKind,
                         ::testing::Values(KindCase{0, false}, KindCase{1, true}, KindCase{2, true}));

TEST_F(BoardPageTest, ExternalClockShowsTheClockOfSource0x81) {
    Bind();
    ASSERT_EQ(srv_.SetClkSource(&module_, MIVEX_CLK_EXTERNAL), STATUS_OK);
    const Record ext = Make();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(Val(G(ext).clockSource), MIVEX_CLK_EXTERNAL);
    EXPECT_DOUBLE_EQ(Val(B(ext).extClock), Val(G(ext).clockValue));
    EXPECT_DOUBLE_EQ(Val(B(ext).extClock), 50000000.0);

    ASSERT_EQ(srv_.SetClkSource(&module_, MIVEX_CLK_NONE), STATUS_OK);
    // A new record is built after the change of source. Its clockValue drops to 0 while extClock
    // stays at 50 MHz, so the two fields agree only while the external source is chosen.
    const Record none = Make();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(Val(G(none).clockValue), 0.0);
    EXPECT_DOUBLE_EQ(Val(B(none).extClock), 50000000.0) << "other sources show the stored frequency";
}

// Only the low 16 bits of the mask are applied: 0x00050003 contributes 0x0003, and the register's
// 0xABCD stays above it. The external clock is stored as a whole number, so 40000000.4 becomes
// 40000000.
TEST_F(BoardPageTest, ApplyWritesTheMaskKeepingHighBitsAndStoresTheRest) {
    Bind();
    const Record r = Make();
    ASSERT_NE(r, nullptr);
    SetReg(kAdc, kChanMaskReg, 0xABCD0000u);
    SetReg(kAdc, kModeReg, 0);
    G(r).chanMask = 0x00050003u;
    B(r).extClock = 40000000.4;
    B(r).startClkSl = 1;
    // Cleared last, so that entries 0 and 1 are the first two accesses ApplyPageInfo makes.
    sim_log_clear(board_);
    EXPECT_EQ(srv_.ApplyPageInfo(&module_, r.get()), STATUS_OK);
    const SimAccess *first = sim_log_at(board_, 0);
    const SimAccess *second = sim_log_at(board_, 1);
    // A second entry implies a first, so this one check covers both pointers.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->cmd, REGCMD_READ);
    EXPECT_EQ(first->reg, kChanMaskReg);
    EXPECT_EQ(second->cmd, REGCMD_WRITE);
    EXPECT_EQ(second->reg, kChanMaskReg);
    EXPECT_EQ(second->value, 0xABCD0003u);
    EXPECT_EQ(Reg(kAdc, kChanMaskReg), 0xABCD0003u);
    EXPECT_EQ(Val(P().ExtClk), 40000000u);
    EXPECT_EQ(Reg(kAdc, kModeReg) & kStartClkSlBit, kStartClkSlBit);
}

TEST_F(BoardPageTest, ApplyRefusesRecordsOfTheWrongShape) {
    Bind();
    const Record r = Make();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(srv_.ApplyPageInfo(&module_, nullptr), STATUS_BAD_ARG);
    // The generic record's size in a board record marks the wrong shape. It must be refused before
    // any register access, which the empty log confirms.
    B(r).size = ADC_PAGE_INFO_SIZE;
    sim_log_clear(board_);
    EXPECT_EQ(srv_.ApplyPageInfo(&module_, r.get()), STATUS_BAD_ARG);
    EXPECT_EQ(sim_log_count(board_), 0u);
    // Gives the record its true size back before the deleter passes it to FreePageInfo.
    B(r).size = ADC_MIVEX_PAGE_INFO_SIZE;
}

TEST_F(BoardPageTest, RoundTripKeepsTheConfiguration) {
    Bind();
    double rate = 50000000.0;
    srv_.SetClkSource(&module_, MIVEX_CLK_GEN0);
    srv_.SetRate(&module_, &rate, MIVEX_CLK_GEN0, 100000000.0);
    const Record before = Make();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(srv_.ApplyPageInfo(&module_, before.get()), STATUS_OK);
    const Record after = Make();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(Val(G(after).clockSource), MIVEX_CLK_GEN0);
    EXPECT_DOUBLE_EQ(Val(G(after).rate), Val(G(before).rate));
    // Equality with the earlier record would also hold if both were wrong, so the rate is checked
    // against the requested 50 MHz too.
    EXPECT_DOUBLE_EQ(Val(G(after).rate), 50000000.0);
    EXPECT_EQ(Val(G(after).chanMask), Val(G(before).chanMask));
}

} // namespace
} // namespace mivex::test
