/*
 * Drives the call that sets a whole ADC configuration from one record, then checks the registers
 * and the values written back. Record builds a request whose fields mostly cannot be met exactly,
 * so the tests can tell a requested value from an achieved one. Bytes and the simulator's access
 * log serve the opposite check, that a refused or idle call changes neither the record nor the
 * board.
 */
#include <cstdint>
#include <vector>

#include "board_fixture.h"

namespace mivex::test {
namespace {

// The record as the caller's memory holds it, padding included.
std::vector<uint8_t> Bytes(const AdcAllParams &r) {
    const auto *p = reinterpret_cast<const uint8_t *>(&r);
    return {p, p + sizeof r};
}

// Several fields are chosen to come back changed: the rate 70e6 becomes 60e6, and the placeholder
// clockValue 1 becomes the 120e6 of the selected generator.
AdcAllParams Record() {
    AdcAllParams r{};
    r.chanMask = 3;
    r.master = 1;
    r.rate = 70e6;
    r.clockValue = 1;
    r.clockSource = 2; // generator 1, 120 MHz
    r.inpRange[0] = 1.5;
    r.inpRange[1] = 0.2;
    r.bias[0] = 0.1;
    r.dataFormat = 0;
    r.pretrigEnable = 1;
    r.pretrigSamples = 1000;
    r.count[0] = 101;
    r.count[1] = 203;
    r.count[2] = 7;
    r.counterEnable = 1;
    r.comparatorSource = 3;
    r.comparatorInverting = 1;
    r.startLevel = 1.0;
    r.gainTuning[0] = 12;
    r.gainTuning[1] = -10;
    r.clockInv = 1;
    return r;
}

class AllParamsTest : public BoardTest {
protected:
    void SetUp() override { Bind(0); }

    // Writes to one ADC-block register, in order.
    std::vector<uint32_t> AdcWrites(uint32_t reg) const {
        // Collects repeated writes instead of the last value, because a register's final content
        // would hide that the clock is programmed twice.
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < sim_log_count(board_); ++i) {
            const SimAccess *a = sim_log_at(board_, i);
            if (a->cmd == REGCMD_WRITE && a->block == kAdc && a->reg == reg) values.push_back(a->value);
        }
        return values;
    }
};

TEST_F(AllParamsTest, NonZeroReservedWordTouchesNothing) {
    AdcAllParams r = Record();
    r.mustBeZero = 1;
    // The snapshot is taken after mustBeZero is set, so it compares the refused record with
    // exactly what the caller passed.
    const std::vector<uint8_t> before = Bytes(r);
    EXPECT_EQ(srv_.SetAllParams(&module_, &r), STATUS_BAD_ARG);
    EXPECT_EQ(sim_log_count(board_), 0u);
    EXPECT_EQ(Bytes(r), before);
}

TEST_F(AllParamsTest, ProgramsTheWholeConfiguration) {
    SetReg(kAdc, 23, 0x100); // start-clock select on before the call
    SetReg(kAdc, 0x105, 64); // 8 bytes per FIFO word
    AdcAllParams r = Record();
    EXPECT_EQ(srv_.SetAllParams(&module_, &r), STATUS_OK);

    // The clock is programmed twice, and start-clock select is cleared in between.
    EXPECT_EQ(AdcWrites(19), (std::vector<uint32_t>{0x02, 0x02, 0x102}));
    // Exponent 1 divides the 120 MHz clock by two, giving the 60 MHz nearest to the requested 70
    // MHz.
    EXPECT_EQ(AdcWrites(20), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(r.clockValue, 120e6);
    EXPECT_EQ(r.rate, 60e6);
    EXPECT_EQ(Reg(kAdc, 23) & 0x100u, 0u);
    EXPECT_EQ(Reg(kAdc, 23) & 0x70u, 0x30u);

    EXPECT_EQ(Reg(kAdc, 16) & 0xFFFFu, 3u);
    // Channel 0 asks for 1.5 V and gets code 2, the 2.0 V range; channel 1 asks for 0.2 V and gets
    // code 0, 0.5 V, in the next four bits.
    EXPECT_EQ(Reg(kAdc, 21), 0x02u);
    EXPECT_EQ(r.inpRange[0], 2.0);
    EXPECT_EQ(r.inpRange[1], 0.5);
    EXPECT_EQ(r.gainTuning[0], 9.921875);
    EXPECT_EQ(r.gainTuning[1], -10.0);
    // The requested 1.0 V comes back as 0.99609375 V, which equals 51 steps of 2.5/128 V, and code
    // 179 is 128 + 51.
    EXPECT_EQ(r.startLevel, 0.99609375);
    EXPECT_EQ(P().ThresholdCode, 179);

    // Each counter rounded down to whole FIFO words on its own.
    EXPECT_EQ(r.count[0], 100u);
    EXPECT_EQ(r.count[1], 202u);
    EXPECT_EQ(r.count[2], 6u);
    // The registers count FIFO words. Two channels of two bytes make 4 bytes per sample, so an
    // 8-byte word holds two samples: 101 / 2 gives 50 words, reported as 100 samples.
    EXPECT_EQ(Reg(kAdc, 6), 50u);
    EXPECT_EQ(Reg(kAdc, 7), 101u);
    EXPECT_EQ(Reg(kAdc, 8), 3u);
}

TEST_F(AllParamsTest, PretriggerInSamplesPerChannel) {
    AdcAllParams r = Record(); // format 0: two bytes per sample, two channels
    EXPECT_EQ(srv_.SetAllParams(&module_, &r), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, 13), 8192u - 1000u); // 1000 words of four bytes each
    EXPECT_EQ(r.pretrigSamples, 1000u);
}

TEST_F(AllParamsTest, EmptyChannelMaskConvertsAsOneChannel) {
    AdcAllParams r = Record();
    r.chanMask = 0x10000; // no channel among bits 0-15
    EXPECT_EQ(srv_.SetAllParams(&module_, &r), STATUS_OK);
    // One channel takes 1000 * 2 = 2000 bytes, which is 500 four-byte words, half of the
    // two-channel case.
    EXPECT_EQ(Reg(kAdc, 13), 8192u - 500u);
    EXPECT_EQ(r.pretrigSamples, 1000u);
}

TEST_F(AllParamsTest, ThresholdThatCannotBeSetIsReported) {
    // With the main block never ready the threshold cannot be loaded, and startLevel must keep the
    // requested value rather than an achieved one.
    sim_set_ready_after(board_, kMain, SIM_NEVER);
    AdcAllParams r = Record();
    EXPECT_EQ(srv_.SetAllParams(&module_, &r), STATUS_FAILED);
    EXPECT_EQ(r.startLevel, 1.0);
}

TEST_F(AllParamsTest, GetDoesNothing) {
    AdcAllParams r = Record();
    const std::vector<uint8_t> before = Bytes(r);
    EXPECT_EQ(srv_.GetAllParams(&module_, &r), STATUS_OK);
    EXPECT_EQ(Bytes(r), before);
    EXPECT_EQ(sim_log_count(board_), 0u);
}

} // namespace
} // namespace mivex::test
