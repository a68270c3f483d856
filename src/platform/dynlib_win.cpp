#include <windows.h>

#include <cstring>
#include <string>

#include "mivex/checked_file.hpp"
#include "mivex/library_name.hpp"
#include "platform/dynlib.h"

namespace mivex::platform {

namespace {

// LoadLibrary's own convention: a handle of 32 or less is an error code, not a module.
constexpr uintptr_t kLastErrorHandle = 32;

// The folder of the module this code is linked into: the driver DLL, or a program that links
// the driver's layers statically. Empty when it cannot be told.
std::string OwnFolder() {
    static const char anchor = 0;
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &anchor, &self)) {
        return std::string();
    }
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    const std::string file(path, n);
    const size_t slash = file.find_last_of("\\/");
    if (slash == std::string::npos) return std::string();
    return file.substr(0, slash + 1);
}

uintptr_t Loaded(HMODULE h) { return reinterpret_cast<uintptr_t>(h); }

// A path is loaded only when it names a file on disk, not a pipe or a device.
HMODULE LoadFrom(const std::string &path, DWORD flags) {
    return file::CheckLibraryFile(path).ok() ? LoadLibraryExA(path.c_str(), nullptr, flags) : nullptr;
}

} // namespace

uintptr_t LoadLibraryByName(const char *name) {
    const bool absolute = library::IsAbsolutePath(name);
    if (!absolute && !library::IsBareName(name)) return 0;
    // A library's own dependencies come from its folder and the system, not the working folder.
    constexpr DWORD kFromItsFolder = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    uintptr_t h = 0;
    if (absolute) {
        h = Loaded(LoadFrom(name, kFromItsFolder));
    } else {
        const std::string file = library::FileNames(name).front();
        const std::string own = OwnFolder();
        if (!own.empty()) h = Loaded(LoadFrom(own + file, kFromItsFolder));
        if (!LibraryLoaded(h)) h = Loaded(LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    }
    SetErrorMode(oldMode);
    return LibraryLoaded(h) ? h : 0;
}

bool LibraryLoaded(uintptr_t handle) { return handle > kLastErrorHandle; }

void *FindSymbol(uintptr_t library, const char *symbol) {
    if (!LibraryLoaded(library) || symbol == nullptr) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(library), symbol));
}

void UnloadLibrary(uintptr_t library) {
    if (LibraryLoaded(library)) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

} // namespace mivex::platform
