#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mivex/library_name.hpp"
#include "platform/dynlib.h"
#include "temp_folder.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace mivex::test {

using namespace platform;

namespace {

constexpr char kPageLib[] = "adcmivexsrvdlg";
constexpr char kNoPagesLib[] = "nopages";
constexpr char kEntry[] = "INFO_InitPages";

// Copies a built library into a fresh folder under every file name NAME could take, and makes
// that folder the working folder for the test's duration.
class PlantedFolder : public ::testing::Test {
protected:
    // Each form is a printf pattern that takes the name. A failed ASSERT here leaves only Plant,
    // not the calling test.
    void Plant(const char *built, const char *name) {
        const std::string source = BuiltFile(built);
        ASSERT_FALSE(source.empty()) << built << " not built next to the test";
        for (const char *form : kLibraryFileForms) {
            char file[128];
            std::snprintf(file, sizeof file, form, name);
            fs::copy_file(source, fs::path(folder_) / file, fs::copy_options::overwrite_existing);
        }
    }
    void SetUp() override {
        home_ = fs::current_path().string();
        folder_ = MakeTempFolder("planted");
    }
    void EnterFolder() { fs::current_path(folder_); }
    // Leaves the folder before removing it, because Windows refuses to delete a process's working
    // folder.
    void TearDown() override {
        fs::current_path(home_);
        RemoveFolder(folder_);
    }
    std::string home_;
    std::string folder_;
};

} // namespace

TEST(Dynlib, LoadsThePageLibraryFromTheDriversFolder) {
    const uintptr_t h = LoadLibraryByName(kPageLib);
    ASSERT_TRUE(LibraryLoaded(h));
    EXPECT_NE(FindSymbol(h, kEntry), nullptr);
    EXPECT_EQ(FindSymbol(h, "INFO_Missing"), nullptr);
    UnloadLibrary(h);
}

TEST(Dynlib, LibraryWithoutTheEntryLoadsButHasNoEntry) {
    const uintptr_t h = LoadLibraryByName(kNoPagesLib);
    ASSERT_TRUE(LibraryLoaded(h));
    EXPECT_EQ(FindSymbol(h, kEntry), nullptr);
    UnloadLibrary(h);
}

TEST(Dynlib, MissingLibraryIsAFailure) {
    EXPECT_FALSE(LibraryLoaded(LoadLibraryByName("mivex_no_such_library")));
    // Handle 0 must be tolerated: the lookup finds nothing and the unload simply returns.
    EXPECT_EQ(FindSymbol(0, kEntry), nullptr);
    UnloadLibrary(0);
}

class RefusedName : public ::testing::TestWithParam<const char *> {};

TEST_P(RefusedName, IsNeverLoaded) {
    EXPECT_FALSE(library::IsBareName(GetParam()));
    EXPECT_FALSE(LibraryLoaded(LoadLibraryByName(GetParam())));
}

// One character over the 63 that are accepted. It is static because the parameter list keeps only
// the c_str() pointer.
const std::string kTooLong(64, 'a');

INSTANTIATE_TEST_SUITE_P(Names, RefusedName,
                         ::testing::Values(nullptr, "", ".", "..", "../adcmivexsrvdlg", "./adcmivexsrvdlg",
                                           "bin/adcmivexsrvdlg", "..\\adcmivexsrvdlg", "C:adcmivexsrvdlg",
                                           "\\adcmivexsrvdlg", "adc\tmivex", kTooLong.c_str()));

TEST(Dynlib, BareNamesAreAccepted) {
    EXPECT_TRUE(library::IsBareName(kPageLib));
    EXPECT_TRUE(library::IsBareName("adcmivexsrvdlg.v2"));
    EXPECT_TRUE(library::IsBareName(std::string(63, 'a').c_str()));
}

// An absolute path names the one file the configuration chose.
TEST_F(PlantedFolder, AnAbsolutePathLoadsThatFile) {
    Plant(kPageLib, "chosen");
#if defined(_WIN32)
    const std::string path = (fs::path(folder_) / "chosen.dll").make_preferred().string();
#else
    const std::string path = (fs::path(folder_) / "libchosen.so").string();
#endif
    ASSERT_LE(path.size(), 63u) << "the parameter block's name field holds 63 characters";
    EXPECT_TRUE(library::IsAbsolutePath(path.c_str()));
    const uintptr_t h = LoadLibraryByName(path.c_str());
    ASSERT_TRUE(LibraryLoaded(h));
    EXPECT_NE(FindSymbol(h, kEntry), nullptr);
    EXPECT_TRUE(mivex::test::IsLoaded(path));
    UnloadLibrary(h);
}

TEST_F(PlantedFolder, LibraryInTheWorkingFolderIsNotLoaded) {
    // No library is built under this name, so a successful load would mean the working folder was
    // searched.
    Plant(kPageLib, "mivexplanted");
    EnterFolder();
    const uintptr_t h = LoadLibraryByName("mivexplanted");
    EXPECT_FALSE(LibraryLoaded(h));
    UnloadLibrary(h);
}

TEST_F(PlantedFolder, DriversFolderWinsOverTheWorkingFolder) {
    // The planted copy bears the page library's name but lacks the entry, so finding the entry
    // proves the driver folder's copy was loaded.
    Plant(kNoPagesLib, kPageLib);
    EnterFolder();
    const uintptr_t h = LoadLibraryByName(kPageLib);
    ASSERT_TRUE(LibraryLoaded(h));
    EXPECT_NE(FindSymbol(h, kEntry), nullptr) << "loaded the planted copy";
    UnloadLibrary(h);
}

} // namespace mivex::test
