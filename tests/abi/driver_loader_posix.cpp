/*
 * Finds the driver library next to the running executable and keeps one handle for the process, so
 * symbol lookups give null until a load has succeeded.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "driver_loader.h"

namespace mivex::test {

namespace {

void *g_library = nullptr;

std::string ProgramFolder() {
    char path[4096];
    // One byte is held back because readlink writes no terminator.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string s(path);
    return s.substr(0, s.find_last_of('/'));
}

} // namespace

void *DriverSymbol(const char *name) { return g_library != nullptr ? dlsym(g_library, name) : nullptr; }

bool LoadDriverLibrary() {
    if (g_library == nullptr) g_library = dlopen((ProgramFolder() + "/libwynmivex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    return g_library != nullptr;
}

} // namespace mivex::test
