// The simulator library through the base-module interface alone, as any host calls it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_print.h"
#include "mivex/base.h"
#include "mivex/loader.hpp"
#include "process.h"
#include "sdk_paths.h"

namespace {

class SimulatorInterface : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(library_.LoadFile(sdk_test::BuiltFile(sdk_test::kSimFile), &error)) << error;
        open_ = reinterpret_cast<MIVEX_BASE_OPEN_FN>(library_.Symbol(MIVEX_BASE_OPEN_SYMBOL));
        close_ = reinterpret_cast<MIVEX_BASE_CLOSE_FN>(library_.Symbol(MIVEX_BASE_CLOSE_SYMBOL));
        ASSERT_NE(open_, nullptr);
        ASSERT_NE(close_, nullptr);
    }

    MIVEX_STATUS Open(const char *options, MIVEX_BASE_MODULE *m) const {
        *m = MIVEX_BASE_MODULE{};
        m->size = sizeof *m;
        return open_(options, m);
    }

    static uint32_t Read(const MIVEX_BASE_MODULE &m, uint32_t block, uint32_t reg) {
        REG_ACCESS r{0, block, reg, 0xDEADBEEFu};
        EXPECT_EQ(m.entry(m.object, nullptr, REGCMD_READ, &r), STATUS_OK);
        return r.value;
    }
    static uint32_t Serial(const MIVEX_BASE_MODULE &m) {
        uint32_t serial = 0;
        std::memcpy(&serial, static_cast<const char *>(m.object) + MIVEX_BASE_SERIAL_OFFSET, sizeof serial);
        return serial;
    }
    // The block whose ID register holds id, as the driver's search finds it; -1 when none.
    static int BlockWithId(const MIVEX_BASE_MODULE &m, uint32_t id) {
        for (uint32_t b = 0; b < 16; ++b)
            if (Read(m, b, 0x100) == id) return static_cast<int>(b);
        return -1;
    }

    mivex::client::DynamicLibrary library_;
    MIVEX_BASE_OPEN_FN open_ = nullptr;
    MIVEX_BASE_CLOSE_FN close_ = nullptr;
};

TEST_F(SimulatorInterface, DefaultsAreTheBoardTheToolsExpect) {
    MIVEX_BASE_MODULE m;
    ASSERT_EQ(Open(nullptr, &m), STATUS_OK) << m.message;
    EXPECT_STREQ(m.name, "SIMBASE");
    EXPECT_EQ(Serial(m), 0x1001u);
    EXPECT_EQ(BlockWithId(m, 1), 0);
    EXPECT_EQ(BlockWithId(m, 0x5D), 1);
    EXPECT_EQ(Read(m, 1, 0x104), 8192u);
    EXPECT_EQ(Read(m, 1, 0x105), 32u);
    REG_ACCESS w{0, 2, 7, 0x1234};
    EXPECT_EQ(m.entry(m.object, nullptr, REGCMD_WRITE, &w), STATUS_OK);
    EXPECT_EQ(Read(m, 2, 7), 0x1234u);
    close_(m.object);
}

struct OptionCase {
    const char *name;
    const char *options;
    uint32_t serial;
    int mainBlock;
    int adcBlock;
    uint32_t fifoDepth; // of the ADC block, when there is one
    const char *baseName;
};

class SimulatorOptions : public SimulatorInterface, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(SimulatorOptions, ShapeTheBoard) {
    const OptionCase &c = GetParam();
    MIVEX_BASE_MODULE m;
    ASSERT_EQ(Open(c.options, &m), STATUS_OK) << m.message;
    EXPECT_EQ(Serial(m), c.serial);
    EXPECT_EQ(BlockWithId(m, 1), c.mainBlock);
    EXPECT_EQ(BlockWithId(m, 0x5D), c.adcBlock);
    if (c.adcBlock >= 0) {
        EXPECT_EQ(Read(m, static_cast<uint32_t>(c.adcBlock), 0x104), c.fifoDepth);
    }
    EXPECT_STREQ(m.name, c.baseName);
    close_(m.object);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimulatorOptions,
    ::testing::Values(OptionCase{"Serial", "serial=0x2002", 0x2002, 0, 1, 8192, "SIMBASE"},
                      OptionCase{"Blocks", "main-block=3,adc-block=9", 0x1001, 3, 9, 8192, "SIMBASE"},
                      OptionCase{"NoAdcBlock", "adc-block=none", 0x1001, 0, -1, 0, "SIMBASE"},
                      OptionCase{"Fifo", "fifo-depth=4096,fifo-width=64", 0x1001, 0, 1, 4096, "SIMBASE"},
                      OptionCase{"NameAndEmptyItems", ",name=CARRIER,,", 0x1001, 0, 1, 8192, "CARRIER"}),
    mivex::test::RowName<OptionCase>);

struct BadOptionCase {
    const char *name;
    const char *options;
    const char *message;
};

class SimulatorBadOptions : public SimulatorInterface, public ::testing::WithParamInterface<BadOptionCase> {};

TEST_P(SimulatorBadOptions, AreRefusedWithTheirReason) {
    const BadOptionCase &c = GetParam();
    MIVEX_BASE_MODULE m;
    EXPECT_EQ(Open(c.options, &m), STATUS_BAD_ARG);
    EXPECT_EQ(m.object, nullptr);
    EXPECT_EQ(m.entry, nullptr);
    EXPECT_STREQ(m.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimulatorBadOptions,
    ::testing::Values(BadOptionCase{"UnknownKey", "colour=red", "unknown simulator option 'colour'"},
                      BadOptionCase{"NotANumber", "serial=12ab", "simulator option 'serial' needs a 32-bit number"},
                      BadOptionCase{"Negative", "serial=-1", "simulator option 'serial' needs a 32-bit number"},
                      BadOptionCase{"TooWide", "serial=0x100000000", "simulator option 'serial' needs a 32-bit number"},
                      BadOptionCase{"NoValue", "main-block",
                                    "simulator option 'main-block' needs a block index 0 to 15 or 'none'"},
                      BadOptionCase{"BlockPastTheEnd", "adc-block=16",
                                    "simulator option 'adc-block' needs a block index 0 to 15 or 'none'"},
                      BadOptionCase{"LongName", "name=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456",
                                    "simulator option 'name' needs a name of 1 to 31 characters"}),
    mivex::test::RowName<BadOptionCase>);

TEST_F(SimulatorInterface, RecordTooSmallOrMissingIsRefused) {
    MIVEX_BASE_MODULE m{};
    m.size = sizeof m - 1;
    EXPECT_EQ(open_("", &m), STATUS_BUF_TOO_SMALL);
    EXPECT_EQ(m.object, nullptr);
    EXPECT_EQ(open_("", nullptr), STATUS_BAD_ARG);
    close_(nullptr);
}

TEST_F(SimulatorInterface, SharedBoardIsOneBoardLaidOutOnce) {
    const std::string options =
        "shared=mivex-sdk-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    MIVEX_BASE_MODULE first;
    MIVEX_BASE_MODULE second;
    ASSERT_EQ(Open((options + ",serial=7").c_str(), &first), STATUS_OK) << first.message;
    ASSERT_EQ(Open((options + ",serial=8,adc-block=5").c_str(), &second), STATUS_OK) << second.message;
    EXPECT_EQ(Serial(second), 7u);
    EXPECT_EQ(BlockWithId(second, 0x5D), 1);
    REG_ACCESS w{0, 3, 3, 0xCAFE};
    ASSERT_EQ(first.entry(first.object, nullptr, REGCMD_WRITE, &w), STATUS_OK);
    EXPECT_EQ(Read(second, 3, 3), 0xCAFEu);
    close_(second.object);
    close_(first.object);
}

} // namespace
