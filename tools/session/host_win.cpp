#include "host.h"

#include <cstdlib>
#include <windows.h>

namespace mivexctl {

std::string PageLibraryFiles(const std::string &name) { return name + ".dll"; }

// The user's temporary folder is the user's own; the name only has to be new.
bool MakePrivateFolder(std::string *path) {
    char dir[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir) return false;
    uint32_t seed = GetCurrentProcessId() ^ static_cast<uint32_t>(GetTickCount64());
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 1664525u + 1013904223u;
        const std::string candidate = std::string(dir, n) + "mivexctl-" + std::to_string(seed);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) return !(*path = candidate).empty();
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool RemoveEmptyFolder(const std::string &path) { return RemoveDirectoryA(path.c_str()) != 0; }

uint32_t ProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

bool SetEnvironment(const char *name, const char *value) { return _putenv_s(name, value) == 0; }

std::string AbsolutePath(const std::string &path) {
    if (path.empty()) return path;
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

} // namespace mivexctl
