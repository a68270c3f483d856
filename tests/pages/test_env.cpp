#include "test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace pages_test {

void SetEnv(const char *name, const char *value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void UnsetEnv(const char *name) {
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string MakeTempFolder(const char *tag) {
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() /
                     (std::string("mivex_") + tag + "_" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

void RemoveFolder(const std::string &path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

} // namespace pages_test
