#include "host.h"

#include <cstdlib>
#include <unistd.h>

namespace mivexctl {

std::string PageLibraryFiles(const std::string &name) { return "lib" + name + ".so or " + name + ".so"; }

bool MakePrivateFolder(std::string *path) {
    for (const char *variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *dir = std::getenv(variable);
        if (dir == nullptr || *dir != '/') continue;
        std::string pattern = std::string(dir) + "/mivexctl-XXXXXX";
        if (mkdtemp(&pattern[0]) != nullptr) return !(*path = pattern).empty();
    }
    std::string pattern = "/tmp/mivexctl-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return false; // made with mode 0700 under a random name
    *path = pattern;
    return true;
}

bool RemoveEmptyFolder(const std::string &path) { return rmdir(path.c_str()) == 0; }

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

bool SetEnvironment(const char *name, const char *value) { return setenv(name, value, 1) == 0; }

std::string AbsolutePath(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

} // namespace mivexctl
