// Command 0xA7F through the driver library, loaded and driven as a host does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mivex/client.hpp"
#include "platform/dynlib.h"
#include "process.h"
#include "sim_board.h"
#include "temp_folder.h"
#include "test_env.h"

namespace mivex::test {

namespace {

using client::AdcService;
using client::Library;
using client::Param;
using client::Submodule;

// Assigned to the service in Bring before Bind, then used to open the same service through
// AdcService.
constexpr uint32_t kServiceNumber = 5;
constexpr uint32_t kChanMaskRegister = 16;
constexpr int32_t kShown = 1;

// Runs the pages command against a simulated board: Bring sets up the submodule and its service,
// Pages sends the command, and TearDown takes everything down in reverse.
class DriverPages : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(driver_.Open(BuiltFile("wynmivex"), &error)) << error;
        folder_ = MakeTempFolder("pages");
        sheet_ = folder_ + "/sheet.txt";
        SetEnv("MIVEX_PAGES_OUT", sheet_.c_str());
    }
    void TearDown() override {
        // The order matters: the service was made from module_, and module_ is attached to the
        // board's base, so each goes before what it relies on.
        service_.reset();
        module_ = Submodule();
        if (board_ != nullptr) sim_destroy(board_);
        UnsetEnv("MIVEX_PAGES_OUT");
        // Still 0 unless Pages succeeded, so a failed command leaves no handle here.
        mivex::platform::UnloadLibrary(pagesHandle_);
        RemoveFolder(folder_);
    }

    // Creates the submodule with this page library name, attaches it to a fresh board, binds
    // and captures its service. Each test uses its own serial number, so its own shared block.
    void Bring(const char *pageLibrary, uint32_t serial) {
        std::vector<Param> params;
        // A null name leaves the parameter out altogether, which tests the driver's default page
        // library.
        if (pageLibrary != nullptr) params.push_back(Param{"dlgtype", pageLibrary});
        ASSERT_TRUE(module_.CreateFromParams(driver_, {}, params).ok());
        board_ = sim_create(serial);
        ASSERT_TRUE(module_.Attach(sim_base(board_), sim_entry(), "WYNBASE").ok());
        auto services = module_.Services();
        ASSERT_TRUE(services.ok());
        ASSERT_EQ(services.value.size(), 1u);
        // The number is changed in the returned list, and that list is what Bind receives, so this
        // has to come first.
        services.value[0].number = kServiceNumber;
        // Kept because the sheet's title line starts with the service name.
        serviceName_ = services.value[0].name;
        ASSERT_TRUE(module_.Bind(services.value).ok());
        service_ = std::make_unique<AdcService>(module_, kServiceNumber);
        ASSERT_TRUE(service_->Capture().ok());
    }

    // Sends the command and keeps the handle for TearDown only on STATUS_OK. After a failure the
    // handle word can be non-zero although the driver has already unloaded the library, so it must
    // not be unloaded again.
    MIVEX_STATUS Pages(PropPagesArgs *args) {
        const MIVEX_STATUS s = service_->Raw(ADC_INIT_PAGES, args).code;
        if (s == STATUS_OK) pagesHandle_ = args->handle;
        return s;
    }

    Library driver_;
    Submodule module_;
    std::unique_ptr<AdcService> service_;
    SimBoard *board_ = nullptr;
    std::string serviceName_;
    std::string folder_;
    std::string sheet_;
    uintptr_t pagesHandle_ = 0;
};

} // namespace

TEST_F(DriverPages, LibrarySeesTheRecordAndReachesTheBoard) {
    Bring(nullptr, 0xA7F001);
    // The generic service keeps its registers in block 0, the board's in the block of its ID.
    sim_set(board_, SIM_MAIN_BLOCK, kChanMaskRegister, 0x00050003u);
    sim_set(board_, SIM_ADC_BLOCK, kChanMaskRegister, 0x00050003u);
    // Drops the accesses made during Bring, so the count below covers the pages command alone.
    sim_log_clear(board_);
    // The result starts at -7, a value unlike kShown, so a test can tell whether the command wrote
    // it.
    PropPagesArgs args{-7, 0, 0};
    ASSERT_EQ(Pages(&args), STATUS_OK);
    EXPECT_NE(Val(args.handle), 0u);
    EXPECT_EQ(Val(args.result), kShown);
    EXPECT_EQ(Val(args.output), 0x00050003u) << "the library's register read went elsewhere";

    const std::string sheet = ReadFile(sheet_);
    EXPECT_NE(sheet.find("[" + serviceName_ + " (WYNBASE)]"), std::string::npos) << sheet;
    // The register holds 0x00050003, but the record's mask shows only the 3; the library's own
    // line below keeps the whole word.
    EXPECT_NE(sheet.find("Channel mask:            0x00000003"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("ADC block 1, register 16: 0x00050003"), std::string::npos) << sheet;
    // Once by the record, once by the library through the register-access export.
    EXPECT_EQ(sim_count(board_, REGCMD_READ, SIM_MAIN_BLOCK, kChanMaskRegister) +
                  sim_count(board_, REGCMD_READ, SIM_ADC_BLOCK, kChanMaskRegister),
              2u);
}

TEST_F(DriverPages, LibraryWithoutTheEntryIsUnloadedAgain) {
    const std::string path = BuiltFile("nopages");
    ASSERT_FALSE(path.empty());
    // Has to hold beforehand, or the final check could not show that the driver released its own
    // load.
    ASSERT_FALSE(IsLoaded(path));
    Bring("nopages", 0xA7F002);
    PropPagesArgs args{-7, 0, 0};
    EXPECT_EQ(Pages(&args), STATUS_FAILED);
    EXPECT_NE(Val(args.handle), 0u) << "the handle word is written on this failure too";
    EXPECT_EQ(Val(args.result), -7);
    EXPECT_FALSE(IsLoaded(path));
}

TEST_F(DriverPages, MissingLibraryFails) {
    Bring("mivex_absent_pages", 0xA7F003);
    // The handle starts non-zero to prove that a library that cannot be loaded sets it to 0,
    // unlike one that loads but lacks the entry.
    PropPagesArgs args{-7, 0xDEAD, 0};
    EXPECT_EQ(Pages(&args), STATUS_FAILED);
    EXPECT_EQ(Val(args.handle), 0u);
    EXPECT_EQ(Val(args.result), -7);
}

TEST_F(DriverPages, LibraryInTheWorkingFolderIsNotLoaded) {
    Bring("mivexplanted_pages", 0xA7F004);
    // A working page library is copied, so if the lookup did pick up a copy the command would not
    // fail for lack of the entry. The path is resolved before the working folder changes, because
    // BuiltFile searches there.
    const std::string source = BuiltFile("adcmivexsrvdlg");
    ASSERT_FALSE(source.empty());
    for (const char *form : kLibraryFileForms) {
        char file[128];
        std::snprintf(file, sizeof file, form, "mivexplanted_pages");
        std::filesystem::copy_file(source, std::filesystem::path(folder_) / file);
    }
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    PropPagesArgs args{-7, 0, 0};
    const MIVEX_STATUS s = Pages(&args);
    // The working folder belongs to the whole process. It is restored before any check, so later
    // tests find their libraries and TearDown does not remove the current folder.
    std::filesystem::current_path(home);
    EXPECT_EQ(s, STATUS_FAILED);
    EXPECT_EQ(Val(args.handle), 0u);
}

TEST_F(DriverPages, NullRecordIsABadArgument) {
    Bring(nullptr, 0xA7F005);
    // Calls Raw directly because Pages reads the record after a success.
    EXPECT_EQ(service_->Raw(ADC_INIT_PAGES, nullptr).code, STATUS_BAD_ARG);
}

} // namespace mivex::test
