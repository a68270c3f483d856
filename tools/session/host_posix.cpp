#include "host.h"

#include <cstdlib>
#include <unistd.h>

namespace mivexctl {

std::string PageLibraryFiles(const std::string &name) { return "lib" + name + ".so or " + name + ".so"; }

std::string TempFilePath(const std::string &stem) {
    const char *dir = std::getenv("TMPDIR");
    std::string base = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    return base + "/" + stem + "-" + std::to_string(getpid());
}

bool SetEnvironment(const char *name, const char *value) { return setenv(name, value, 1) == 0; }

std::string AbsolutePath(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

} // namespace mivexctl
