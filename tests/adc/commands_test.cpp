// The command table as seen through dispatch: registration, capture-mode flags, null records,
// channel checks, record packing and the commands that touch registers themselves.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "adc_fixture.h"
#include "case_print.h"
#include "mivex/registers.hpp"

namespace mivex::test {
namespace {

// Commands refused in capture mode 2. Parity does not decide the table: 0xA39 is odd yet stands
// here, and 0xA38 is even yet stands with the queries, so a new code has to be sorted by hand.
constexpr uint32_t kSetCodes[] = {0xA00, 0xA02, 0xA04, 0xA06, 0xA08, 0xA0A, 0xA0C, 0xA0E, 0xA10, 0xA12, 0xA14,
                                  0xA16, 0xA18, 0xA1A, 0xA1C, 0xA1E, 0xA20, 0xA22, 0xA24, 0xA26, 0xA28, 0xA2A,
                                  0xA2C, 0xA2E, 0xA30, 0xA32, 0xA34, 0xA39, 0xA3A, 0xA3C, 0xA3E, 0xA40, 0xA42,
                                  0xA44, 0xA46, 0xA48, 0xA4A, 0xA4C, 0xA4E, 0xA7F, 0xA80, 0xA81, 0xA83, 0xA90};
// Commands that capture mode 2 lets through, which includes reserved codes such as 0xA21 that
// answer STATUS_UNSUPPORTED.
constexpr uint32_t kQueryCodes[] = {0xA01, 0xA03, 0xA05, 0xA07, 0xA09, 0xA0B, 0xA0D, 0xA0F, 0xA11, 0xA13, 0xA15, 0xA17,
                                    0xA19, 0xA1B, 0xA1D, 0xA1F, 0xA21, 0xA23, 0xA25, 0xA27, 0xA29, 0xA2B, 0xA2D, 0xA31,
                                    0xA33, 0xA35, 0xA37, 0xA38, 0xA3B, 0xA3D, 0xA3F, 0xA41, 0xA43, 0xA45, 0xA47, 0xA49,
                                    0xA4B, 0xA4D, 0xA4F, 0xA82, 0xA84, 0xA88, 0xA89, 0xA8A, 0xA8B};
// 44 set codes and 45 queries; a command added to either table has to raise this total too.
static_assert(sizeof kSetCodes / sizeof kSetCodes[0] + sizeof kQueryCodes / sizeof kQueryCodes[0] == 89);

// Gives the answer expected of HasCommand by searching both tables, so the service is compared
// with these lists and not with itself.
bool InSet(uint32_t code) {
    for (uint32_t c : kSetCodes)
        if (c == code) return true;
    for (uint32_t c : kQueryCodes)
        if (c == code) return true;
    return false;
}

using AdcCommandTest = AdcFixture;

// The walk starts below 0xA00 and ends above 0xA90, so a code registered just outside the range
// fails the test, as does one registered in a gap.
TEST_F(AdcCommandTest, AttributesAndExactlyTheCommandSetAreRegistered) {
    EXPECT_EQ(srv_->Attributes(), 0x3415u);
    for (uint32_t code = 0x9F0; code <= 0xAA0; ++code)
        EXPECT_EQ(srv_->HasCommand(code), InSet(code) ? STATUS_OK : STATUS_UNSUPPORTED) << std::hex << code;
    // A valid word is passed, so the refusal must come from the code itself and not from the null
    // check.
    for (uint32_t code : {0xA2Fu, 0xA36u, 0xA50u, 0xA7Eu, 0xA85u, 0xA87u, 0xA8Cu, 0xA8Fu, 0x7FFFFFFFu}) {
        uint32_t word = 0;
        EXPECT_EQ(Cmd(code, &word), STATUS_UNSUPPORTED) << std::hex << code;
    }
}

// The null record keeps the queries from doing any work, and only the mode answer is compared for
// them. Set codes must answer STATUS_NOT_IN_MODE even so, which means that the mode is checked
// before the record.
TEST_F(AdcCommandTest, CaptureModeTwoAdmitsOnlyQueries) {
    for (uint32_t code : kSetCodes) EXPECT_EQ(Cmd(code, nullptr, 2), STATUS_NOT_IN_MODE) << std::hex << code;
    for (uint32_t code : kQueryCodes) EXPECT_NE(Cmd(code, nullptr, 2), STATUS_NOT_IN_MODE) << std::hex << code;
    EXPECT_TRUE(Log().empty());
}

// Runs in mode 0, where the null check normally answers STATUS_BAD_ARG. The reserved codes and
// ADC_EXEC_OPTION are unsupported whatever they are given, and the pulse command succeeds because
// it needs no record.
TEST_F(AdcCommandTest, NullRecordIsRefusedWithoutAccess) {
    for (uint32_t code = 0xA00; code <= 0xA90; ++code) {
        if (!InSet(code)) continue;
        const MIVEX_STATUS status = Cmd(code, nullptr);
        if (code >= 0xA20 && code <= 0xA25)
            EXPECT_EQ(status, STATUS_UNSUPPORTED) << std::hex << code;
        else if (code == ADC_EXEC_OPTION)
            EXPECT_EQ(status, STATUS_UNSUPPORTED);
        else if (code == ADC_PULSE_CTRLBIT1)
            EXPECT_EQ(status, STATUS_OK);
        else
            EXPECT_EQ(status, STATUS_BAD_ARG) << std::hex << code;
    }
    // Only the pulse command, which takes no record, reached the registers.
    for (const auto &a : Log()) EXPECT_EQ(a[2], adc_reg::kControl);
}

// The word starts as a pattern, so even a write of 0 by a reserved command would be noticed.
TEST_F(AdcCommandTest, ReservedCodesTouchNothing) {
    for (uint32_t code = ADC_RESERVED_A20; code <= ADC_RESERVED_A25; ++code) {
        uint32_t word = 0x5A5A5A5A;
        EXPECT_EQ(Cmd(code, &word), STATUS_UNSUPPORTED);
        EXPECT_EQ(word, 0x5A5A5A5Au);
    }
    EXPECT_TRUE(Log().empty());
}

// Set and get commands that carry an AdcChanValue and check its channel before any register
// access.
constexpr uint32_t kChannelCodes[] = {0xA02, 0xA03, 0xA04, 0xA05, 0xA06, 0xA07, 0xA1A, 0xA1B,
                                      0xA1C, 0xA1D, 0xA26, 0xA27, 0xA2A, 0xA2B, 0xA48, 0xA49};

// The board under test has two channels, so 2 is the first number refused. 0xFFFFFFFF guards the
// unsigned comparison: taken as a signed -1 it would count as below 2. The value 1.25 must survive
// in the get commands too.
TEST_F(AdcCommandTest, ChannelNotBelowCountIsRefusedAndRecordKept) {
    for (uint32_t code : kChannelCodes) {
        for (uint32_t ch : {2u, 3u, 0xFFFFFFFFu}) {
            AdcChanValue rec{1.25, ch};
            EXPECT_EQ(Cmd(code, &rec), STATUS_BAD_CHANNEL) << std::hex << code;
            EXPECT_EQ(rec.value, 1.25);
            EXPECT_EQ(rec.channel, ch);
        }
    }
    EXPECT_TRUE(Log().empty());
}

// A status of STATUS_UNSUPPORTED does not mean that the record is untouched. The generic gain
// turns 7.0 into 1.0, and the range is InpRange divided by 1000, so 500 gives 0.5.
TEST_F(AdcCommandTest, UnsupportedChannelFormsReportWhatTheyWrite) {
    AdcChanValue gain{7.0, 1};
    EXPECT_EQ(Cmd(ADC_GET_GAIN, &gain), STATUS_UNSUPPORTED);
    EXPECT_EQ(gain.value, 1.0);
    srv_->Params()->InpRange = 500; // a nominal range apart from the unit gain
    AdcChanValue range{7.0, 0};
    EXPECT_EQ(Cmd(ADC_GET_INPRANGE, &range), STATUS_UNSUPPORTED);
    EXPECT_DOUBLE_EQ(range.value, 0.5);
    // The generic bias asks the range, which the generic service cannot give: nothing changes,
    // and the C0 pattern reports success.
    AdcChanValue bias{0.25, 0};
    EXPECT_EQ(Cmd(ADC_SET_BIAS, &bias), STATUS_OK);
    EXPECT_EQ(bias.value, 0.25);
    // 3.5 would not survive a conversion to an unsigned integer, so its return unchanged shows
    // that nothing was written back.
    AdcChanValue option{3.5, 1};
    EXPECT_EQ(Cmd(ADC_SET_CHANOPTION, &option), STATUS_OK);
    EXPECT_EQ(option.value, 3.5);
    EXPECT_TRUE(Log().empty());
    // These unsupported reads still store 0 in the caller's word; starting from 9 makes that store
    // visible.
    uint32_t word = 9;
    EXPECT_EQ(Cmd(ADC_GET_INTOPTION, &word), STATUS_UNSUPPORTED);
    EXPECT_EQ(word, 0u);
    word = 9;
    EXPECT_EQ(Cmd(ADC_GET_CLKINV, &word), STATUS_UNSUPPORTED);
    EXPECT_EQ(word, 0u);
    word = 9;
    EXPECT_EQ(Cmd(ADC_SET_INTOPTION, &word), STATUS_UNSUPPORTED);
    EXPECT_EQ(word, 9u); // S pattern: the operation wrote its local
}

// One conversion example: the double put in the record, the register bit it leads to, and the
// double found in the record after the set command.
struct BitCase {
    double in;
    uint32_t bit;
    double out;
};
// googletest finds this overload through the namespace of BitCase, so it has to stay beside the
// type. Failing cases are then named by their input.
void PrintTo(const BitCase &c, std::ostream *os) { CaseFields{os}("value", c.in); }

class ChannelBitTest : public AdcFixture, public ::testing::WithParamInterface<BitCase> {};

// The set command hands back the whole converted number, but the register holds only bit 0 of it.
// With 2.0 the record keeps 2.0 while the get command reports 0.0.
TEST_P(ChannelBitTest, DoubleCarriedAsUnsigned32) {
    const BitCase c = GetParam();
    AdcChanValue rec{c.in, 1};
    EXPECT_EQ(Cmd(ADC_SET_DCCOUPLING, &rec), STATUS_OK);
    EXPECT_EQ(FieldGet(adc_reg::DcCoupling(1), Reg(kAdc, adc_reg::kInput)), c.bit);
    EXPECT_EQ(rec.value, c.out);
    AdcChanValue get{123.0, 1};
    EXPECT_EQ(Cmd(ADC_GET_DCCOUPLING, &get), STATUS_OK);
    EXPECT_EQ(get.value, static_cast<double>(c.bit));
}

// The fraction is cut toward zero and the low 32 bits are kept: 1.7 gives 1, -1.0 gives
// 4294967295, and 4294967297.0, which is 2^32 + 1, gives 1. NaN and magnitudes such as 1e30 count
// as 0.
INSTANTIATE_TEST_SUITE_P(Values, ChannelBitTest,
                         ::testing::Values(BitCase{1.7, 1, 1.0}, BitCase{-1.0, 1, 4294967295.0}, BitCase{2.0, 0, 2.0},
                                           BitCase{-0.9, 0, 0.0}, BitCase{4294967297.0, 1, 1.0},
                                           BitCase{std::numeric_limits<double>::quiet_NaN(), 0, 0.0},
                                           BitCase{1e30, 0, 0.0}, BitCase{-1e30, 0, 0.0}));

// Just the low byte takes part: 0x1234 replaces 0x12 by 0x34, and the read leaves out the 0xABCD0F
// above it.
TEST_F(AdcCommandTest, FormatKeepsTheOtherBitsOfRegister18) {
    SetReg(kAdc, adc_reg::kFormat, 0xABCD0F12);
    uint32_t word = 0x1234;
    EXPECT_EQ(Cmd(ADC_SET_FORMAT, &word), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, adc_reg::kFormat), 0xABCD0F34u);
    EXPECT_EQ(Cmd(ADC_GET_FORMAT, &word), STATUS_OK);
    EXPECT_EQ(word, 0x34u);
}

// Bit 0x10 of the ADC control register marks it as master, and enabling adds 0x20. As master it
// goes from 0x10 to 0x30 alone; otherwise the main block follows, from 0x3 to 0x23, keeping its
// low bits.
TEST_F(AdcCommandTest, EnableTouchesTheMainBlockOnlyWhenTheAdcIsNotMaster) {
    SetReg(kAdc, adc_reg::kControl, 0x10);
    uint32_t word = 1;
    EXPECT_EQ(Cmd(ADC_ENABLE, &word), STATUS_OK);
    EXPECT_EQ(Writes(), (std::vector<std::vector<uint32_t>>{{kAdc, 0, 0x30}}));
    ClearLog();
    SetReg(kAdc, adc_reg::kControl, 0);
    SetReg(kMain, main_reg::kControl, 0x3);
    EXPECT_EQ(Cmd(ADC_ENABLE, &word), STATUS_OK);
    EXPECT_EQ(Writes(), (std::vector<std::vector<uint32_t>>{{kAdc, 0, 0x20}, {kMain, 0, 0x23}}));
}

// The log entries matter as much as the values: the status has to travel as REGCMD_STATUS and the
// word pair as one REGCMD_DIRECT access, not as ordinary reads and writes.
TEST_F(AdcCommandTest, StatusAndDirectAccessUseTheirOwnAccessCommands) {
    SetReg(kAdc, 0, 0x40);
    uint32_t word = 0;
    EXPECT_EQ(Cmd(ADC_GET_STATUS, &word), STATUS_OK);
    EXPECT_EQ(word, 0x41u); // the sim's ready bit on top of the control register
    AdcDirectArgs direct{0x11111111, 0x22222222};
    EXPECT_EQ(Cmd(ADC_SET_DIRECT, &direct), STATUS_OK);
    uint32_t words[2];
    EXPECT_EQ(sim_direct_words(board_, words), 1u);
    EXPECT_EQ(words[0], 0x11111111u);
    EXPECT_EQ(words[1], 0x22222222u);
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], (std::vector<uint32_t>{REGCMD_STATUS, kAdc, 0, 0x41}));
    EXPECT_EQ(log[1][0], static_cast<uint32_t>(REGCMD_DIRECT));
    EXPECT_EQ(log[1][2], 1u);
}

// Each register supplies 16 bits and what lies above them is dropped. 0x210 gives the low half and
// 0x211 the high half, so 0xFFFF0001 in the latter contributes 0x0001 and the word is 0x00015678.
TEST_F(AdcCommandTest, SixteenBitRegistersAreJoined) {
    SetReg(kAdc, 0x209, 0xDEADBEEF);
    SetReg(kAdc, 0x210, 0x12345678);
    SetReg(kAdc, 0x211, 0x9ABC);
    uint32_t word = 0;
    EXPECT_EQ(Cmd(ADC_GET_REG209, &word), STATUS_OK);
    EXPECT_EQ(word, 0xBEEFu);
    EXPECT_EQ(Cmd(ADC_GET_REG210, &word), STATUS_OK);
    EXPECT_EQ(word, 0x9ABC5678u);
    SetReg(kAdc, 0x211, 0xFFFF0001);
    EXPECT_EQ(Cmd(ADC_GET_REG210, &word), STATUS_OK);
    EXPECT_EQ(word, 0x00015678u);
}

TEST_F(AdcCommandTest, StartClockSelectRoundTrips) {
    uint32_t word = 1;
    EXPECT_EQ(Cmd(ADC_SET_STARTCLKSL, &word), STATUS_OK);
    EXPECT_EQ(Reg(kAdc, adc_reg::kMode), 0x100u);
    word = 0;
    EXPECT_EQ(Cmd(ADC_GET_STARTCLKSL, &word), STATUS_OK);
    EXPECT_EQ(word, 1u);
}

// Counter n has its set and get codes 2n above the first pair, its count in register 6 + n and its
// enable in control bit 8 + n. The final 7 shows that enabling one counter leaves the earlier ones
// enabled.
TEST_F(AdcCommandTest, CounterCommandsReportSuccessAndPickTheirCounter) {
    for (uint32_t n = 0; n < 3; ++n) {
        AdcCounter cnt{1, 40 + n};
        EXPECT_EQ(Cmd(ADC_SET_DELAYCNT + 2 * n, &cnt), STATUS_OK);
        EXPECT_EQ(Reg(kAdc, 6 + n), 40 + n);
        AdcCounter back{0, 0};
        EXPECT_EQ(Cmd(ADC_GET_DELAYCNT + 2 * n, &back), STATUS_OK);
        EXPECT_EQ(back.enable, 1);
        EXPECT_EQ(back.count, 40 + n);
    }
    EXPECT_EQ(FieldGet(Bits(10, 8), Reg(kAdc, adc_reg::kControl)), 7u);
}

// The 0xEE fill makes a field that the command forgets stand out, the reserved one included. The
// FIFO size is in bytes: 32-bit words are 4 bytes, times 8192.
TEST_F(AdcCommandTest, ConfigComesFromTheParameterBlock) {
    AdcConfig cfg;
    std::memset(&cfg, 0xEE, sizeof cfg);
    EXPECT_EQ(Cmd(ADC_GET_CONFIG, &cfg, 2), STATUS_OK);
    EXPECT_EQ(cfg.bits, 14u);
    EXPECT_EQ(cfg.codeType, 1u);
    EXPECT_EQ(cfg.minRate, 1000u);
    EXPECT_EQ(cfg.maxRate, 250000000u);
    EXPECT_EQ(cfg.inpRange, 1000u);
    EXPECT_EQ(cfg.fifoSize, 4u * 8192u);
    EXPECT_EQ(cfg.adcCount, 2u);
    EXPECT_EQ(cfg.reserved, 0u);
}

// Records the path and section the settings commands hand over.
class SettingsSpy : public CAdcSrv {
public:
    using CAdcSrv::CAdcSrv;
    MIVEX_STATUS ReadSettings(CModule *, const char *path, const char *section) override {
        read = true;
        return Keep(path, section);
    }
    MIVEX_STATUS WriteSettings(CModule *, const char *path, const char *section) override {
        read = false;
        return Keep(path, section);
    }
    std::string path, section;
    bool read = false;

private:
    // Copies both strings, because the test reuses its argument record, and returns a value that
    // shows the status is passed on unchanged.
    MIVEX_STATUS Keep(const char *p, const char *s) {
        path = p;
        section = s;
        return 0x1234;
    }
};

// With no terminator in either field, the command has to end each string itself after 259
// characters. The later short strings must also stop at their own terminator and not run into the
// old fill. Writing settings is admitted in capture mode 2, reading them is not.
TEST_F(AdcCommandTest, SettingsCommandsPassBoundedPathAndSection) {
    srv_ = std::make_unique<SettingsSpy>(module_.get());
    auto *spy = static_cast<SettingsSpy *>(srv_.get());
    SettingsFileArgs args;
    std::memset(&args, 'p', sizeof args.path);
    std::memset(args.section, 's', sizeof args.section); // neither field terminated
    EXPECT_EQ(Cmd(ADC_WRITE_SETTINGS, &args, 2), 0x1234u);
    EXPECT_FALSE(spy->read);
    EXPECT_EQ(spy->path, std::string(259, 'p'));
    EXPECT_EQ(spy->section, std::string(259, 's'));
    std::strcpy(args.path, "C:\\cfg\\adc.ini");
    std::strcpy(args.section, "ADC0");
    EXPECT_EQ(Cmd(ADC_READ_SETTINGS, &args, 2), STATUS_NOT_IN_MODE);
    EXPECT_EQ(Cmd(ADC_READ_SETTINGS, &args), 0x1234u);
    EXPECT_TRUE(spy->read);
    EXPECT_EQ(spy->path, "C:\\cfg\\adc.ini");
    EXPECT_EQ(spy->section, "ADC0");
}

} // namespace
} // namespace mivex::test
