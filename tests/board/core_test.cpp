/*
 * Covers the board service outside clock and input handling: finding the ADC block, freeing,
 * master mode, control bits, the sub-code call and the command table. Most tests preset a
 * register, make one call and compare the whole register, so a lost neighbouring bit shows up.
 * Where a call should leave the hardware alone, the test expects an empty access log instead. The
 * last test repeats a few operations through Dispatch to show that commands end in the same board
 * functions.
 */
#include "board_fixture.h"

namespace mivex::test {
namespace {

class CoreTest : public BoardTest {
protected:
    void SetUp() override { Bind(); }
};

TEST_F(CoreTest, FindAdcBlockTakesTheFirstBlockWithTheBoardId) {
    // The usual ADC block loses its id first; otherwise it could be found instead of block 5 or 9.
    sim_set_block_id(board_, kAdc, 0);
    sim_set_block_id(board_, 5, 0x5D);
    sim_set_block_id(board_, 9, 0x5D);
    srv_.FindAdcBlock(&module_);
    EXPECT_EQ(srv_.AdcBlock(), 5);
    sim_set_block_id(board_, 5, 0);
    // With no matching id left the search must store -1 and not keep the earlier result of 5.
    sim_set_block_id(board_, 9, 0);
    srv_.FindAdcBlock(&module_);
    EXPECT_EQ(srv_.AdcBlock(), -1);
}

TEST_F(CoreTest, FreeClearsTheLowHalfOfTheChannelMaskRegister) {
    SetReg(kAdc, 16, 0x12345678);
    P().Initialised = 1;
    // The status is STATUS_UNSUPPORTED although the work is done: the channel mask is cleared, the
    // upper half of the register is kept and Initialised is reset.
    EXPECT_EQ(srv_.Free(&module_, nullptr, SRVCMD_FREE, nullptr), STATUS_UNSUPPORTED);
    EXPECT_EQ(Reg(kAdc, 16), 0x12340000u);
    EXPECT_EQ(P().Initialised, 0);
}

TEST_F(CoreTest, MasterModeTwoAlsoSetsMainRegister21) {
    const struct {
        uint32_t mode;
        uint32_t reg21;
    } cases[] = {{0, 0x0}, {1, 0x0}, {2, 0x70}, {3, 0x0}};
    for (const auto &c : cases) {
        // Bit 3 is set beforehand to show that mode 2 adds its bits to the register: 0x8 | 0x70 =
        // 0x78.
        SetReg(kMain, 21, 0x8);
        EXPECT_EQ(srv_.SetMaster(&module_, c.mode), STATUS_OK);
        EXPECT_EQ(Reg(kMain, 21), 0x8u | c.reg21) << "mode " << c.mode;
        uint32_t mode = 9;
        srv_.GetMaster(&module_, &mode);
        EXPECT_EQ(mode, c.mode);
    }
}

TEST_F(CoreTest, CodeTypeIsDisabled) {
    // Non-zero content makes the 0 returned below meaningful, since it cannot have come from this
    // register.
    SetReg(kAdc, 18, 0x300);
    EXPECT_EQ(srv_.SetCodeType(&module_, 5), STATUS_OK);
    uint32_t type = 9;
    EXPECT_EQ(srv_.GetCodeType(&module_, &type), STATUS_OK);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(sim_log_count(board_), 0u);
}

// A request for 0 still sets bit 6 and changes the caller's value to 1. The getter answers 1
// without any register access, even after the register has been zeroed.
TEST_F(CoreTest, ControlBit6IsForcedOn) {
    uint32_t value = 0;
    EXPECT_EQ(srv_.SetCtrlBit6(&module_, &value), STATUS_OK);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(Reg(kAdc, 0) & 0x40u, 0x40u);
    SetReg(kAdc, 0, 0);
    sim_log_clear(board_);
    value = 0;
    EXPECT_EQ(srv_.GetCtrlBit6(&module_, &value), STATUS_OK);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(sim_log_count(board_), 0u);
}

TEST_F(CoreTest, ControlFlagIsRegister23Bit2) {
    SetReg(kAdc, 23, 0x100);
    // Any non-zero value should count as on. 6 has bit 0 clear, so a setter that looked only at
    // that bit would fail here.
    uint32_t value = 6;
    EXPECT_EQ(srv_.SetCtrlFlag(&module_, &value), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 23), 0x104u);
    uint32_t read = 0;
    srv_.GetCtrlFlag(&module_, &read);
    EXPECT_EQ(read, 1u);
    value = 0;
    srv_.SetCtrlFlag(&module_, &value);
    EXPECT_EQ(Reg(kAdc, 23), 0x100u);
}

// Sub-codes 66 and 67 write and read bit 8 of register 23, and 0 writes a word to register 0x207.
// An unknown code such as 5 is accepted and does nothing.
TEST_F(CoreTest, SpecificSubCodes) {
    uint32_t value = 1;
    AdcSpecific set{66, &value};
    EXPECT_EQ(srv_.SetSpecific(&module_, &set), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 23), 0x100u);
    uint32_t read = 0;
    AdcSpecific get{67, &read};
    EXPECT_EQ(srv_.SetSpecific(&module_, &get), STATUS_OK);
    EXPECT_EQ(read, 1u);

    uint32_t word = 0xCAFE;
    AdcSpecific zero{0, &word};
    EXPECT_EQ(srv_.SetSpecific(&module_, &zero), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 0x207), 0xCAFEu);

    sim_log_clear(board_);
    AdcSpecific other{5, &word};
    EXPECT_EQ(srv_.SetSpecific(&module_, &other), STATUS_OK);
    AdcAllParams refused{};
    refused.mustBeZero = 1;
    AdcSpecific all{64, &refused};
    // Sub-code 64 answers STATUS_OK even for a record that SetAllParams refuses, so a caller
    // cannot learn of the refusal from this status.
    EXPECT_EQ(srv_.SetSpecific(&module_, &all), STATUS_OK);
    AdcSpecific getAll{65, &refused};
    EXPECT_EQ(srv_.SetSpecific(&module_, &getAll), STATUS_OK);
    EXPECT_EQ(sim_log_count(board_), 0u);
}

// A null value inside a record is refused just like a null record.
TEST_F(CoreTest, NullRecordsAreRefused) {
    AdcSpecific noValue{67, nullptr};
    EXPECT_EQ(srv_.SetSpecific(&module_, &noValue), STATUS_BAD_ARG);
    EXPECT_EQ(srv_.SetSpecific(&module_, nullptr), STATUS_BAD_ARG);
    EXPECT_EQ(srv_.SetStartMode(&module_, nullptr), STATUS_BAD_ARG);
    EXPECT_EQ(srv_.GetStartMode(&module_, nullptr), STATUS_BAD_ARG);
    EXPECT_EQ(srv_.SetAllParams(&module_, nullptr), STATUS_BAD_ARG);
    EXPECT_EQ(srv_.SetRate(&module_, nullptr, 0, 1e6), STATUS_BAD_ARG);
    EXPECT_EQ(srv_.SetInpRange(&module_, nullptr, 0), STATUS_BAD_ARG);
    EXPECT_EQ(srv_.SetCtrlBit6(&module_, nullptr), STATUS_BAD_ARG);
}

} // namespace
} // namespace mivex::test

namespace mivex::test {
namespace {

// The generic command table reaches the board's forms.
TEST_F(CoreTest, CommandsReachTheBoardForms) {
    uint32_t reply[2] = {0, 0};
    // The clock 1.0 and the rate 70e6 are both replaced in the caller's record, by 120e6 and 120e6
    // / 2.
    AdcSyncMode sync{2, 1.0, 70e6};
    EXPECT_EQ(srv_.Dispatch(&module_, ADC_SET_SYNCMODE, 0, &sync, reply), STATUS_OK);
    EXPECT_EQ(sync.clock, 120e6);
    EXPECT_EQ(sync.rate, 60e6);
    EXPECT_EQ(Reg(kAdc, 19), 2u);
    EXPECT_EQ(Reg(kAdc, 20), 1u);

    uint32_t bit6 = 0;
    EXPECT_EQ(srv_.Dispatch(&module_, ADC_GET_CTRLBIT6, 0, &bit6, reply), STATUS_OK);
    EXPECT_EQ(bit6, 1u);

    // Gain 2.0 on channel 1 means the 0.5 V range, whose code 0 leaves register 21 at zero.
    AdcChanValue gain{2.0, 1};
    EXPECT_EQ(srv_.Dispatch(&module_, ADC_SET_GAIN, 0, &gain, reply), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 21), 0x00u);
    EXPECT_EQ(gain.value, 2.0);

    AdcAllParams refused{};
    refused.mustBeZero = 1;
    // Unlike sub-code 64, the direct command passes the refusal on.
    EXPECT_EQ(srv_.Dispatch(&module_, ADC_SET_ALLPARAMS, 0, &refused, reply), STATUS_BAD_ARG);
}

} // namespace
} // namespace mivex::test
