/*
 * Gives each test its own folder under the system's temporary directory and removes it afterwards,
 * with whole-file helpers beside it. The folder's name joins the running test's name and a random
 * number, and dir_ carries the path from SetUp to TearDown.
 */
#include "temp_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace mivex::test {

std::string ReadFile(const std::filesystem::path &path) {
    // Binary mode keeps line ends as stored; a file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Lf(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // A CR LF pair counts as one line end, so "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string MakeTempFolder(const std::string &tag) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("mivex_" + tag + "_" + std::to_string(std::random_device{}()));
    RemoveFolder(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void RemoveFolder(const std::filesystem::path &path) {
    std::error_code ec;
    // A folder left without owner permissions could not be emptied. Errors go to ec, so a missing
    // folder does not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

void TempDirTest::SetUp() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char &c : name) {
        // Parameterised tests have slashes in their names, which would make nested folders, and
        // TearDown would remove just the innermost.
        if (c == '/') c = '_';
    }
    dir_ = MakeTempFolder(name);
}

void TempDirTest::TearDown() { RemoveFolder(dir_); }

size_t TempDirTest::FilesInFolder() const {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
}

} // namespace mivex::test
