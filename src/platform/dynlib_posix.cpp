#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mivex/checked_file.hpp"
#include "mivex/library_name.hpp"
#include "platform/dynlib.h"

namespace mivex::platform {

namespace {

// The absolute path of the mapped file that holds `address`, from the process's own map list.
std::string MappedFileOf(const void *address) {
    std::string path;
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return path;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    char line[4096 + 128];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long low = 0, high = 0;
        int consumed = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &low, &high, &consumed) < 2) continue;
        if (a < low || a >= high) continue;
        const char *p = line + consumed;
        if (*p == '/') {
            path.assign(p);
            while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
        }
        break;
    }
    std::fclose(maps);
    return path;
}

// The folder of the binary this code is linked into: the driver library, or a program that
// links the driver's layers statically. Empty when it cannot be told.
std::string OwnFolder() {
    static const char anchor = 0;
    Dl_info info{};
    std::string file;
    if (dladdr(&anchor, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/') {
        file = info.dli_fname;
    } else {
        // dladdr may give a relative name (a program's argv[0]); the map list is absolute.
        file = MappedFileOf(&anchor);
    }
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return std::string();
    return file.substr(0, slash + 1);
}

// The interface carries a library as an integer handle; this is where it turns back into the
// loader's own pointer.
void *LoaderHandle(uintptr_t library) {
    return reinterpret_cast<void *>(library); // NOLINT(performance-no-int-to-ptr): the handle is an integer by contract
}

// A path is loaded only when it names a regular file: the system's loader would block on a
// FIFO. A bare file name is left to the system's search.
uintptr_t Open(const std::string &file) {
    if (file.find('/') != std::string::npos && !file::CheckLibraryFile(file).ok()) return 0;
    return reinterpret_cast<uintptr_t>(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
}

} // namespace

uintptr_t LoadLibraryByName(const char *name) {
    if (library::IsAbsolutePath(name)) return Open(name);
    if (!library::IsBareName(name)) return 0;
    const std::vector<std::string> files = library::FileNames(name);
    const std::string own = OwnFolder();
    if (!own.empty()) {
        for (const std::string &f : files) {
            if (const uintptr_t h = Open(own + f)) return h;
        }
    }
    // A bare file name makes dlopen search the standard places.
    for (const std::string &f : files) {
        if (!library::SystemSearchAllowed(f)) continue;
        if (const uintptr_t h = Open(f)) return h;
    }
    return 0;
}

bool LibraryLoaded(uintptr_t handle) { return handle != 0; }

void *FindSymbol(uintptr_t library, const char *symbol) {
    if (library == 0 || symbol == nullptr) return nullptr;
    return dlsym(LoaderHandle(library), symbol);
}

void UnloadLibrary(uintptr_t library) {
    if (library != 0) dlclose(LoaderHandle(library));
}

} // namespace mivex::platform
