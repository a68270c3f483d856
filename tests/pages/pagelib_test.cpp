// The property-page library on its own: record checks, the sheet it renders, and register
// access through the entry it is handed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_print.h"
#include "mivex/abi.h"
#include "platform/dynlib.h"
#include "process.h"
#include "sim_board.h"
#include "temp_folder.h"
#include "test_env.h"

namespace mivex::test {

namespace {

// The value init_ returns when it put up the page, even if no register could be read for it.
constexpr int32_t kShown = 1;
constexpr int32_t kBadRecord = -1;
// Ends up in the output word whenever no register value was obtained: no ADC block, a null entry,
// or a refused record.
constexpr uint32_t kNoRegister = 0xFFFFFFFFu;

// Global because BoardEntry is a plain function with no state of its own. SetUp fills it before a
// test can call init_, and TearDown clears it.
SimBoard *g_board = nullptr;

// Stands in for the driver's register-access entry. It ignores its second argument and takes the
// base from g_board, so the tests can pass nullptr there and still reach the simulated board.
MIVEX_STATUS MIVEX_CALL BoardEntry(uint32_t cmd, void *, void *record) {
    return sim_entry()(sim_base(g_board), nullptr, cmd, record);
}

class PageLibrary : public ::testing::Test {
protected:
    // Builds one valid pair of records that each test then uses as it is or spoils in one place. A
    // failed ASSERT here makes gtest skip the test body but still run TearDown.
    void SetUp() override {
        library_ = mivex::platform::LoadLibraryByName("adcmivexsrvdlg");
        ASSERT_TRUE(mivex::platform::LibraryLoaded(library_));
        init_ = reinterpret_cast<MIVEX_INFO_INITPAGES>(mivex::platform::FindSymbol(library_, "INFO_InitPages"));
        ASSERT_NE(init_, nullptr);
        g_board = sim_create(7);
        folder_ = MakeTempFolder("sheet");
        sheet_ = folder_ + "/sheet.txt";
        // Must be set before init_ is called, since the tests read the rendered sheet back from
        // this path.
        SetEnv("MIVEX_PAGES_OUT", sheet_.c_str());

        generic_.size = ADC_PAGE_INFO_SIZE;
        std::strcpy(generic_.title, "ADCMIVEX (WYNBASE)");
        generic_.bits = 14;
        generic_.chanMask = 3;
        generic_.clockSource = MIVEX_CLK_EXTERNAL;
        generic_.rate = 125000000.0;
        // Count and enable flag share index 1; together they give the line "Acquired samples 4096
        // (on)".
        generic_.count[1] = 4096;
        generic_.counterEnable[1] = 1;
        board_.size = ADC_MIVEX_PAGE_INFO_SIZE;
        // board_ holds a pointer, not a copy, so a test that edits generic_ later also changes
        // what init_ sees through board_.
        board_.generic = &generic_;
        board_.subType = 1;
        board_.gain[0] = 12.5;
        board_.startLevel = -0.25;
    }
    void TearDown() override {
        UnsetEnv("MIVEX_PAGES_OUT");
        RemoveFolder(folder_);
        sim_destroy(g_board);
        g_board = nullptr;
        // init_ points into this library, so it is dangling from here on.
        mivex::platform::UnloadLibrary(library_);
    }

    uintptr_t library_ = 0;
    MIVEX_INFO_INITPAGES init_ = nullptr;
    std::string folder_;
    std::string sheet_;
    AdcPageInfo generic_{};
    AdcMivexPageInfo board_{};
    // Only its address is used, as a non-null first argument for init_; no test looks at its
    // value.
    int module_ = 0;
};

} // namespace

TEST_F(PageLibrary, RendersTheRecordAndReadsTheAdcBlock) {
    sim_set(g_board, SIM_ADC_BLOCK, 16, 0x00050003u);
    uint32_t output = 0;
    EXPECT_EQ(init_(&module_, BoardEntry, nullptr, &output, &board_), kShown);
    EXPECT_EQ(output, 0x00050003u);
    // A single read has to serve both the output word and the register line of the sheet.
    EXPECT_EQ(sim_count(g_board, REGCMD_READ, SIM_ADC_BLOCK, 16), 1u);

    const std::string sheet = ReadFile(sheet_);
    EXPECT_NE(sheet.find("[ADCMIVEX (WYNBASE)]"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Resolution, bits:        14"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Source:                  0x81 (external)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Sampling rate, Hz:       125000000.000"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Gain, dB:              12.500"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Acquired samples         4096 (on)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Start level, V:          -0.250000"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("ADC block 1, register 16: 0x00050003"), std::string::npos) << sheet;
}

TEST_F(PageLibrary, UnterminatedTitleStaysInsideTheRecord) {
    // Fills the field to its last byte, leaving no terminator. The sheet must show exactly 64
    // letters before the bracket; a reader running past the field would put other bytes there.
    std::memset(generic_.title, 'T', sizeof generic_.title);
    uint32_t output = 0;
    EXPECT_EQ(init_(&module_, BoardEntry, nullptr, &output, &board_), kShown);
    EXPECT_NE(ReadFile(sheet_).find("[" + std::string(64, 'T') + "]"), std::string::npos);
}

TEST_F(PageLibrary, NoAdcBlockGivesTheNoRegisterWord) {
    // Gives the block another ID, so a search for the ADC block finds nothing. The page is still
    // shown, and only the register part reports the failure.
    sim_set_block_id(g_board, SIM_ADC_BLOCK, 0x42);
    uint32_t output = 0;
    EXPECT_EQ(init_(&module_, BoardEntry, nullptr, &output, &board_), kShown);
    EXPECT_EQ(output, kNoRegister);
    EXPECT_NE(ReadFile(sheet_).find("ADC block not reachable"), std::string::npos);
}

TEST_F(PageLibrary, NullEntryIsNotCalled) {
    uint32_t output = 0;
    EXPECT_EQ(init_(&module_, nullptr, nullptr, &output, &board_), kShown);
    EXPECT_EQ(output, kNoRegister);
}

// One way to spoil the records: the two size fields and whether the board record points at a
// generic one.
struct BadRecordCase {
    const char *what;
    uint16_t boardSize;
    bool withGeneric;
    uint16_t genericSize;
};

class PageLibraryBadRecord : public PageLibrary, public ::testing::WithParamInterface<BadRecordCase> {};

TEST_P(PageLibraryBadRecord, IsRefusedWithoutReadingRegisters) {
    const BadRecordCase &c = GetParam();
    board_.size = c.boardSize;
    board_.generic = c.withGeneric ? &generic_ : nullptr;
    // Without the generic pointer this write has no effect on the call, as board_ no longer leads
    // to generic_.
    generic_.size = c.genericSize;
    uint32_t output = 0;
    EXPECT_EQ(init_(&module_, BoardEntry, nullptr, &output, &board_), kBadRecord) << c.what;
    // The word started at 0, so this shows that it is written on refusal too.
    EXPECT_EQ(output, kNoRegister);
    // An empty log means the record was turned down before the entry was used at all.
    EXPECT_EQ(sim_log_count(g_board), 0u);
}

// Each case breaks one field and keeps the others valid, so a refusal can be pinned on that field.
// gtest allows no spaces in parameter names, hence the pass through CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, PageLibraryBadRecord,
                         ::testing::Values(BadRecordCase{"board size 124", 124, true, ADC_PAGE_INFO_SIZE},
                                           BadRecordCase{"generic record absent", ADC_MIVEX_PAGE_INFO_SIZE, false,
                                                         ADC_PAGE_INFO_SIZE},
                                           BadRecordCase{"generic size 193", ADC_MIVEX_PAGE_INFO_SIZE, true, 193},
                                           BadRecordCase{"size 0", 0, true, ADC_PAGE_INFO_SIZE}),
                         [](const ::testing::TestParamInfo<BadRecordCase> &i) { return CaseName(i.param.what); });

// The last argument of init_ also takes the generic record by itself. Its own lines are rendered,
// while the start level, which lives in the board record, must be missing.
TEST_F(PageLibrary, GenericRecordAloneIsShown) {
    sim_set(g_board, SIM_ADC_BLOCK, 16, 7);
    uint32_t output = 0;
    EXPECT_EQ(init_(&module_, BoardEntry, nullptr, &output, &generic_), kShown);
    EXPECT_EQ(output, 7u);
    const std::string sheet = ReadFile(sheet_);
    EXPECT_NE(sheet.find("Resolution, bits:        14"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("Start level"), std::string::npos) << sheet;
}

TEST_F(PageLibrary, NullRecordIsRefused) {
    uint32_t output = 0;
    EXPECT_EQ(init_(&module_, BoardEntry, nullptr, &output, nullptr), kBadRecord);
    // The output pointer is optional: with a good record the page is shown even if there is
    // nowhere to store the register word.
    EXPECT_EQ(init_(&module_, BoardEntry, nullptr, nullptr, &board_), kShown);
}

} // namespace mivex::test
