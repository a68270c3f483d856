#include "host.h"

#include <cstdlib>
#include <windows.h>

namespace mivexctl {

std::string PageLibraryFiles(const std::string &name) { return name + ".dll"; }

std::string TempFilePath(const std::string &stem) {
    char dir[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof dir, dir);
    std::string base = n > 0 && n < sizeof dir ? std::string(dir, n) : std::string(".\\");
    return base + stem + "-" + std::to_string(GetCurrentProcessId());
}

bool SetEnvironment(const char *name, const char *value) { return _putenv_s(name, value) == 0; }

std::string AbsolutePath(const std::string &path) {
    if (path.empty()) return path;
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

} // namespace mivexctl
