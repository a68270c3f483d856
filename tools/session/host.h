// What the tool needs of the operating system: page-library file names, a private folder, an
// environment variable, absolute paths and the process id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivexctl {

// The file names the driver tries for a property-page library named name.
std::string PageLibraryFiles(const std::string &name);
// A new folder only this user can enter, under an unguessable name in the user's runtime or
// temporary folder; false when none can be made.
bool MakePrivateFolder(std::string *path);
bool RemoveEmptyFolder(const std::string &path);
uint32_t ProcessId();

// A private folder, made on first use and removed, with the files named in it, when this goes.
class PrivateFolder {
public:
    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    ~PrivateFolder();
    // The path of the file `name` in the folder; empty when no folder can be made.
    std::string File(const std::string &name);

private:
    std::string path_;
    std::vector<std::string> files_;
};
bool SetEnvironment(const char *name, const char *value);
// path made absolute against the current folder (the driver resolves a bare name elsewhere).
std::string AbsolutePath(const std::string &path);

} // namespace mivexctl
