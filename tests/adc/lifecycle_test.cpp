// Capture, the once-per-shared-block register reset, Free, the instance information, and
// what a service does before it is bound to a shared block.
#include <cstring>
#include <string>

#include "adc_fixture.h"
#include "case_print.h"
#include "mivex/registers.hpp"

namespace mivex::test {
namespace {

using Writes_t = std::vector<std::vector<uint32_t>>;

// The exact writes of a register reset, in order: 1 to the control register, 0 to registers 1 to
// 31, then the final control word. That makes 33 writes, and comparing whole vectors also fails on
// an extra or swapped one.
Writes_t ResetSequence(uint32_t finalControl) {
    Writes_t w{{kAdc, 0, 1}};
    for (uint32_t r = 1; r <= 31; ++r) w.push_back({kAdc, r, 0});
    w.push_back({kAdc, 0, finalControl});
    return w;
}

class AdcLifecycleTest : public AdcFixture {
protected:
    // A fresh board and shared block (a new serial number), nothing captured yet.
    void Fresh() {
        // Torn down from the user to the used: the service was built on the module and the module
        // on the board. The new serial matters because the Initialised flag lives in the shared
        // block, where an old one would suppress the reset.
        srv_.reset();
        module_.reset();
        sim_destroy(board_);
        const int32_t serial = FreshSerial();
        board_ = sim_create(static_cast<uint32_t>(serial));
        sim_set_block_id(board_, kAdc, 0x5D);
        sim_set_block_id(board_, kMain, 1);
        module_ = std::make_unique<SimModule>(board_, serial);
        // Left unbound, so a test can still change params_ before it calls Bind.
        srv_ = std::make_unique<CAdcSrv>(module_.get());
    }
};

// Follows Initialised through a full cycle: the first Capture resets, the second writes nothing,
// and the one after Free resets again. The FIFO size is in bytes, so 64 bits are 8 bytes and 8 *
// 0x8000 gives 0x40000.
TEST_F(AdcLifecycleTest, ResetRunsOnceAndAgainAfterFree) {
    Fresh();
    sim_set_fifo(board_, kAdc, 64, 0x8000);
    Bind(*srv_, "ADC0");
    uint32_t result[2] = {9, 9};
    EXPECT_EQ(Capture(*srv_, result), STATUS_OK);
    EXPECT_EQ(result[0], 1u);
    EXPECT_EQ(result[1], 0x3415u);
    EXPECT_EQ(Writes(), ResetSequence(0x40));
    EXPECT_EQ(srv_->Params()->FifoSize, 0x40000u);
    ClearLog();
    EXPECT_EQ(Capture(*srv_, result), STATUS_OK);
    EXPECT_EQ(result[0], 1u);
    EXPECT_TRUE(Writes().empty());
    // Later captures size the FIFO again but write nothing.
    EXPECT_EQ(sim_count(board_, REGCMD_READ, kAdc, 0x103), 1u);
    EXPECT_EQ(sim_count(board_, REGCMD_READ, kAdc, 0x105), 1u);
    EXPECT_EQ(sim_count(board_, REGCMD_READ, kAdc, 0x104), 1u);
    // Free answers STATUS_UNSUPPORTED but has still cleared the flag, so its status does not tell
    // whether it had an effect.
    EXPECT_EQ(Free(*srv_), STATUS_UNSUPPORTED);
    EXPECT_EQ(srv_->Params()->Initialised, 0);
    ClearLog();
    EXPECT_EQ(Capture(*srv_, result), STATUS_OK);
    EXPECT_EQ(Writes(), ResetSequence(0x40));
}

// Both services have the same module and name, so they should meet in one block. The flag set
// through the first spares the second a reset, and Free through either one makes the other reset
// again.
TEST_F(AdcLifecycleTest, TwoServicesOnOneSharedBlockResetOnce) {
    Fresh();
    Bind(*srv_, "ADC0");
    CAdcSrv other(module_.get());
    Bind(other, "ADC0");
    uint32_t result[2];
    EXPECT_EQ(Capture(*srv_, result), STATUS_OK);
    if (other.Params()->Initialised == 0) GTEST_SKIP() << "this platform build keeps shared blocks private";
    ClearLog();
    EXPECT_EQ(Capture(other, result), STATUS_OK);
    EXPECT_EQ(result[0], 1u);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Free(other), STATUS_UNSUPPORTED);
    EXPECT_EQ(srv_->Params()->Initialised, 0);
    ClearLog();
    EXPECT_EQ(Capture(*srv_, result), STATUS_OK);
    EXPECT_EQ(Writes(), ResetSequence(0x40));
}

// Sizing is skipped when the block already holds a size and the 0x200 flag is set. The two sizing
// registers then stay unread, and the final control word gains 0x8000, from 0x40 to 0x8040.
TEST_F(AdcLifecycleTest, KeptFifoSizeSkipsSizingAndMarksTheControlWord) {
    Fresh();
    params_.FifoSize = 0x1000;
    Bind(*srv_);
    SetReg(kAdc, adc_reg::kFifoFlags, 0x200);
    uint32_t result[2];
    EXPECT_EQ(Capture(*srv_, result), STATUS_OK);
    EXPECT_EQ(srv_->Params()->FifoSize, 0x1000u);
    EXPECT_EQ(sim_count(board_, REGCMD_READ, kAdc, 0x104), 0u);
    EXPECT_EQ(sim_count(board_, REGCMD_READ, kAdc, 0x105), 0u);
    EXPECT_EQ(Writes(), ResetSequence(0x8040));
}

// The flag alone is not enough: without a stored size it is computed as 4 bytes * 8192 = 32768,
// and the control word stays 0x40.
TEST_F(AdcLifecycleTest, KeepBitWithoutSizeComputesTheSize) {
    Fresh();
    sim_set_fifo(board_, kAdc, 32, 8192);
    Bind(*srv_);
    SetReg(kAdc, adc_reg::kFifoFlags, 0x200);
    uint32_t result[2];
    EXPECT_EQ(Capture(*srv_, result), STATUS_OK);
    EXPECT_EQ(srv_->Params()->FifoSize, 32768u);
    EXPECT_EQ(Writes(), ResetSequence(0x40));
}

// Block id 0 makes the main block absent. Capture still succeeds and reports the attributes, but
// gives 0 as the first word and skips the reset. Initialised stays 0, so the reset is still due.
TEST_F(AdcLifecycleTest, MissingMainBlockIsNotAnError) {
    Fresh();
    sim_set_block_id(board_, kMain, 0);
    Bind(*srv_);
    uint32_t result[2] = {9, 9};
    EXPECT_EQ(Capture(*srv_, result), STATUS_OK);
    EXPECT_EQ(result[0], 0u);
    EXPECT_EQ(result[1], 0x3415u);
    EXPECT_EQ(srv_->MainBlock(), -1);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(srv_->Params()->Initialised, 0);
}

// AfterReset failing: Capture returns its status and leaves the first word alone.
class FailingResetSrv : public CAdcSrv {
public:
    using CAdcSrv::CAdcSrv;
    MIVEX_STATUS AfterReset(CModule *) override { return STATUS_NO_FIT; }
};

// The failure comes late: the attributes are already stored, the service counts as captured and
// Initialised is set. A caller must not read the status as a sign that the reset was undone.
TEST_F(AdcLifecycleTest, AfterResetStatusIsReturned) {
    Fresh();
    srv_ = std::make_unique<FailingResetSrv>(module_.get());
    Bind(*srv_);
    uint32_t result[2] = {9, 9};
    EXPECT_EQ(Capture(*srv_, result), STATUS_NO_FIT);
    EXPECT_EQ(result[0], 9u);
    EXPECT_EQ(result[1], 0x3415u);
    EXPECT_EQ(srv_->Captured(), 1u);
    EXPECT_EQ(srv_->Params()->Initialised, 1);
}

// Each record is valid and its channel is 0, so STATUS_FAILED can only come from the absent
// parameter block. The empty log shows that the refusal precedes any register access.
TEST_F(AdcLifecycleTest, UnboundServiceRefusesWhatNeedsTheParameterBlock) {
    Fresh();
    ASSERT_EQ(srv_->Params(), nullptr);
    uint32_t result[2] = {9, 9};
    EXPECT_EQ(Capture(*srv_, result), STATUS_FAILED);
    AdcConfig cfg{};
    EXPECT_EQ(Cmd(ADC_GET_CONFIG, &cfg), STATUS_FAILED);
    AdcChanValue rec{1.0, 0};
    for (uint32_t code : {ADC_SET_GAIN, ADC_GET_BIAS, ADC_SET_DCCOUPLING, ADC_SET_CHANOPTION})
        EXPECT_EQ(Cmd(code, &rec), STATUS_FAILED);
    double rate = 1e6;
    EXPECT_EQ(Cmd(ADC_SET_RATE, &rate), STATUS_FAILED);
    AdcSyncMode sync{3, 1e8, 1e6};
    EXPECT_EQ(Cmd(ADC_SET_SYNCMODE, &sync), STATUS_FAILED);
    EXPECT_EQ(Free(*srv_), STATUS_FAILED);
    EXPECT_EQ(sim_log_count(board_), 0u);
    // Register commands still run before binding.
    uint32_t mask = 3;
    EXPECT_EQ(Cmd(ADC_SET_CHANMASK, &mask), STATUS_OK);
}

struct InstanceCase {
    const char *name;
    uint32_t flag;
};
void PrintTo(const InstanceCase &c, std::ostream *os) { CaseFields{os}("name", c.name); }

class InstanceInfoTest : public AdcFixture, public ::testing::WithParamInterface<InstanceCase> {};

// The flag sits in the upper half of the word and the block number in the lower. Starting from all
// ones shows that both halves are replaced. The service command is compared by its flag alone.
TEST_P(InstanceInfoTest, FlagFromTheLastTwoCharacters) {
    srv_->SetName(GetParam().name);
    uint32_t info = 0xFFFFFFFF;
    EXPECT_EQ(Cmd(ADC_GET_INSTANCEINFO, &info, 2), STATUS_OK);
    EXPECT_EQ(info, (GetParam().flag << 16) | static_cast<uint32_t>(kAdc));
    uint32_t reply[2] = {0, 0};
    info = 0xFFFFFFFF;
    EXPECT_EQ(srv_->Dispatch(module_.get(), SRVCMD_GET_INSTANCEINFO, 0, &info, reply), STATUS_OK);
    EXPECT_EQ(info >> 16, GetParam().flag);
}

// The flag is 1 when a '1' is among the last two characters: "ADC10" and "ADC21" qualify, "ADC20"
// does not, and in "1XY" the digit stands too far left. A one-character name must not be read
// before its start.
INSTANTIATE_TEST_SUITE_P(Names, InstanceInfoTest,
                         ::testing::Values(InstanceCase{"ADC1", 1}, InstanceCase{"ADC10", 1}, InstanceCase{"ADC21", 1},
                                           InstanceCase{"ADC0", 0}, InstanceCase{"ADC20", 0},
                                           InstanceCase{"ADCMIVEX", 0}, InstanceCase{"1", 1}, InstanceCase{"", 0},
                                           InstanceCase{"1XY", 0}, InstanceCase{"ABCDEFGHIJKLMN1", 1}));

} // namespace
} // namespace mivex::test
