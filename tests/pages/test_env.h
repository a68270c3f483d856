// What the page tests find in the build: the libraries under test, and how their records are read.
#pragma once

#include <string>

namespace mivex::test {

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

} // namespace mivex::test
