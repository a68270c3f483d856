// Process helpers shared by the page tests.
#pragma once

#include <string>

namespace pages_test {

void SetEnv(const char *name, const char *value);
void UnsetEnv(const char *name);
std::string ReadFile(const std::string &path);
// A fresh, empty folder under the system's temporary folder.
std::string MakeTempFolder(const char *tag);
void RemoveFolder(const std::string &path);

// The absolute path of library NAME as built into the working folder (bin/), or empty.
std::string BuiltFile(const char *name);
// Whether the library at this path is loaded in this process.
bool IsLoaded(const std::string &path);

// Packed record fields are compared by value: a reference to one may be misaligned.
template <typename T>
T Val(T v) {
    return v;
}

// Every file name under which a library called NAME could be looked up, on any platform.
const char *const kLibraryFileForms[] = {"lib%s.so", "%s.so", "%s.dll"};

} // namespace pages_test
