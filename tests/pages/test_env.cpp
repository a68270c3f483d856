#include "test_env.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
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
    const auto dir =
        std::filesystem::temp_directory_path() / (std::string("mivex_") + tag + "_" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string BuiltFile(const char *name) {
    for (const char *form : kLibraryFileForms) {
        char file[128];
        std::snprintf(file, sizeof file, form, name);
        if (std::filesystem::exists(file)) return std::filesystem::absolute(file).string();
    }
    return std::string();
}

bool IsLoaded(const std::string &path) {
#if defined(_WIN32)
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    dlclose(h);
    return true;
#endif
}

void RemoveFolder(const std::string &path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

} // namespace pages_test
