// What the tool needs of the operating system: where it lives, the driver's file name,
// a temporary file and an environment variable.
#pragma once

#include <string>

namespace mivexctl {

// Folder of the running executable, with a trailing separator.
std::string ExecutableDir();
// File name of the driver library in that folder.
const char *DriverFileName();
// The file names the driver tries for a property-page library named name.
std::string PageLibraryFiles(const std::string &name);
// A path for a temporary file private to this process.
std::string TempFilePath(const std::string &stem);
bool SetEnvironment(const char *name, const char *value);
// path made absolute against the current folder (the driver resolves a bare name elsewhere).
std::string AbsolutePath(const std::string &path);

} // namespace mivexctl
