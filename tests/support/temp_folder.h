// Scratch folders and whole-file reads and writes for tests that work on real files.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace mivex::test {

std::string ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const std::string &bytes);

// The file's text with CRLF and lone CR line ends read as LF, as the kernel may rewrite them.
std::string Lf(const std::string &text);

// A fresh, empty folder under the system's temporary folder, its name starting with TAG.
std::string MakeTempFolder(const std::string &tag);
// Removes the folder and everything in it, read-only entries included; no error if it is gone.
void RemoveFolder(const std::filesystem::path &path);

// A fresh folder per test, removed with everything in it afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const std::string &name) const { return (dir_ / name).string(); }
    // Entries of every kind in the folder, so that a leftover of any kind counts.
    size_t FilesInFolder() const;

    std::filesystem::path dir_;
};

} // namespace mivex::test
