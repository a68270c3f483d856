/*
 * Takes the folder from the running program's own module path and keeps one library handle, so
 * lookups give null until a load has succeeded.
 */
#include <windows.h>

#include <string>

#include "driver_loader.h"

namespace mivex::test {

namespace {

HMODULE g_library = nullptr;

std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result equal to the buffer size means a cut path.
    if (n == 0 || n >= sizeof path) return ".";
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/"));
}

} // namespace

void *DriverSymbol(const char *name) {
    return g_library != nullptr ? reinterpret_cast<void *>(GetProcAddress(g_library, name)) : nullptr;
}

bool LoadDriverLibrary() {
    if (g_library == nullptr) g_library = LoadLibraryA((ProgramFolder() + "\\wynmivex.dll").c_str());
    return g_library != nullptr;
}

} // namespace mivex::test
