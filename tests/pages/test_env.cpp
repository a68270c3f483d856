/*
 * Locates built libraries by trying each file name form in the working folder, and asks the system
 * loader whether a path is already loaded, without loading it.
 */
#include "test_env.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <filesystem>

namespace mivex::test {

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
    // With RTLD_NOLOAD a hit still adds a reference, which dlclose gives back.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    dlclose(h);
    return true;
#endif
}

} // namespace mivex::test
