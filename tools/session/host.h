// What the tool needs of the operating system: page-library file names, a temporary file, an
// environment variable and absolute paths.
#pragma once

#include <string>

namespace mivexctl {

// The file names the driver tries for a property-page library named name.
std::string PageLibraryFiles(const std::string &name);
// A path for a temporary file private to this process.
std::string TempFilePath(const std::string &stem);
bool SetEnvironment(const char *name, const char *value);
// path made absolute against the current folder (the driver resolves a bare name elsewhere).
std::string AbsolutePath(const std::string &path);

} // namespace mivexctl
