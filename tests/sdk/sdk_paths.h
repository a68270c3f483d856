// Files and folders the SDK tests use: the built libraries beside the test program, and a
// scratch folder that can be made the current folder.
#pragma once

#include <filesystem>
#include <string>

#include "mivex/loader.hpp"
#include "temp_folder.h"

namespace sdk_test {

#if defined(_WIN32)
inline constexpr const char *kSimFile = "mivexsim.dll";
inline constexpr const char *kNoEntriesFile = "nopages.dll";
#else
inline constexpr const char *kSimFile = "libmivexsim.so";
inline constexpr const char *kNoEntriesFile = "libnopages.so";
#endif

inline std::string BuiltFile(const char *name) { return mivex::client::ProgramFolder() + name; }

// A fresh folder made the current one; the previous current folder comes back at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string &tag)
        : previous_(std::filesystem::current_path()), path_(mivex::test::MakeTempFolder(tag)) {
        std::filesystem::current_path(path_);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        mivex::test::RemoveFolder(path_);
    }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

} // namespace sdk_test
