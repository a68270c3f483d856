// Where the client looks for a base-module library, and what it says when one is unusable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "case_print.h"
#include "mivex/loader.hpp"
#include "process.h"
#include "sdk_paths.h"

namespace {

using mivex::client::BaseModule;

const std::string &DriverFolder() {
    static const std::string folder = mivex::client::ProgramFolder();
    return folder;
}

TEST(BaseLoader, BareNameIsFoundInTheDriversFolderFromAnywhere) {
    const sdk_test::ScratchFolder elsewhere("mivex-sdk-bare");
    BaseModule base;
    std::string error;
    ASSERT_EQ(base.Open(mivex::client::kSimulatorLibrary, "", DriverFolder(), &error), STATUS_OK) << error;
    EXPECT_TRUE(base.opened());
    EXPECT_NE(base.entry(), nullptr);
    EXPECT_EQ(base.name(), "SIMBASE");
}

TEST(BaseLoader, AbsolutePathIsLoadedAsItStands) {
    const sdk_test::ScratchFolder elsewhere("mivex-sdk-abs");
    BaseModule base;
    std::string error;
    EXPECT_EQ(base.Open(sdk_test::BuiltFile(sdk_test::kSimFile), "name=ABS", "", &error), STATUS_OK) << error;
    EXPECT_EQ(base.name(), "ABS");
}

TEST(BaseLoader, RelativePathWithAFolderIsRefused) {
    const sdk_test::ScratchFolder scratch("mivex-sdk-rel");
    std::filesystem::create_directories("sub");
    std::filesystem::copy_file(sdk_test::BuiltFile(sdk_test::kSimFile),
                               std::filesystem::path("sub") / sdk_test::kSimFile);
    for (const std::string &name : {std::string("sub/") + sdk_test::kSimFile, std::string("./") + sdk_test::kSimFile,
                                    std::string("sub\\") + sdk_test::kSimFile, std::string(".."),
                                    std::string(mivex::library::kMaxName + 1, 'a')}) {
        BaseModule base;
        std::string error;
        EXPECT_EQ(base.Open(name, "", DriverFolder(), &error), STATUS_FAILED) << name;
        EXPECT_FALSE(base.opened());
        EXPECT_NE(error.find("is refused"), std::string::npos) << error;
    }
}

TEST(BaseLoader, BareNameIsNeverTakenFromTheCurrentFolder) {
    const sdk_test::ScratchFolder scratch("mivex-sdk-cwd");
#if defined(_WIN32)
    const char *copy = "cwdonlysim.dll";
#else
    const char *copy = "libcwdonlysim.so";
#endif
    std::filesystem::copy_file(sdk_test::BuiltFile(sdk_test::kSimFile), copy);
    BaseModule base;
    std::string error;
    EXPECT_EQ(base.Open("cwdonlysim", "", DriverFolder(), &error), STATUS_FAILED);
    EXPECT_FALSE(base.opened());
    EXPECT_NE(error.find("cannot find the library 'cwdonlysim'"), std::string::npos) << error;
}

#if !defined(_WIN32)
struct SearchCase {
    const char *searchPath; // nullptr: unset
    const char *planted;    // a file of the library's name, relative to the current folder
    MIVEX_STATUS status;    // STATUS_UNSUPPORTED: the system's own library was found
};

// As the driver's loader does: a relative entry of the search path does not stop the system's
// search, but a name that a relative folder (the current one included) holds never goes to it.
// The loader sees the search path of the moment; dlopen keeps the one the program started with.
TEST(BaseLoader, TheSystemSearchSkipsNamesThatARelativeFolderHolds) {
    const char *saved = std::getenv("LD_LIBRARY_PATH");
    const std::string previous = saved != nullptr ? saved : "";
    const SearchCase cases[] = {
        {nullptr, nullptr, STATUS_UNSUPPORTED},
        {nullptr, "libpcprofile.so", STATUS_FAILED},
        {"lib", nullptr, STATUS_UNSUPPORTED},
        {"lib", "lib/libpcprofile.so", STATUS_FAILED},
        {"/usr/lib:", "libpcprofile.so", STATUS_FAILED},
        {"/usr/lib::/lib", "lib/libpcprofile.so", STATUS_UNSUPPORTED},
    };
    for (const SearchCase &c : cases) {
        const sdk_test::ScratchFolder scratch("mivex-sdk-search");
        std::filesystem::create_directories("lib");
        if (c.planted != nullptr) mivex::test::WriteFile(c.planted, "");
        if (c.searchPath != nullptr) {
            mivex::test::SetEnv("LD_LIBRARY_PATH", c.searchPath);
        } else {
            mivex::test::UnsetEnv("LD_LIBRARY_PATH");
        }
        BaseModule base;
        std::string error;
        EXPECT_EQ(base.Open("pcprofile", "", "", &error), c.status)
            << (c.searchPath ? c.searchPath : "unset") << ", " << (c.planted ? c.planted : "-") << ": " << error;
    }
    if (saved != nullptr) {
        mivex::test::SetEnv("LD_LIBRARY_PATH", previous.c_str());
    } else {
        mivex::test::UnsetEnv("LD_LIBRARY_PATH");
    }
}
#endif

TEST(BaseLoader, LibraryWithoutTheEntryPointsIsNamed) {
    BaseModule base;
    std::string error;
    const std::string path = sdk_test::BuiltFile(sdk_test::kNoEntriesFile);
    EXPECT_EQ(base.Open(path, "", DriverFolder(), &error), STATUS_UNSUPPORTED);
    EXPECT_FALSE(base.opened());
    EXPECT_EQ(error, path + " is not a base-module library: it does not export mivex_base_open");
}

TEST(BaseLoader, FailedOpenCarriesTheProvidersReason) {
    BaseModule base;
    std::string error;
    EXPECT_EQ(base.Open("mivexsim", "serial=banana", DriverFolder(), &error), STATUS_BAD_ARG);
    EXPECT_FALSE(base.opened());
    EXPECT_EQ(error, "mivexsim could not open a base module: simulator option 'serial' needs a 32-bit number");
}

struct SpecCase {
    const char *name;
    const char *text;
    const char *library;
    const char *options;
};

class BaseSpecs : public ::testing::TestWithParam<SpecCase> {};

TEST_P(BaseSpecs, SplitAtTheFirstColonAfterAnyDrive) {
    const mivex::client::BaseSpec spec = mivex::client::ParseBaseSpec(GetParam().text);
    EXPECT_EQ(spec.library, GetParam().library);
    EXPECT_EQ(spec.options, GetParam().options);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BaseSpecs,
    ::testing::Values(SpecCase{"Bare", "mivexsim", "mivexsim", ""},
                      SpecCase{"WithOptions", "mivexsim:serial=1,name=X:Y", "mivexsim", "serial=1,name=X:Y"},
                      SpecCase{"Drive", "C:\\boards\\carrier.dll:serial=1", "C:\\boards\\carrier.dll", "serial=1"},
                      SpecCase{"DriveNoOptions", "D:/carrier.dll", "D:/carrier.dll", ""},
                      SpecCase{"EmptyOptions", "/opt/carrier.so:", "/opt/carrier.so", ""}),
    mivex::test::RowName<SpecCase>);

} // namespace
