#include <cstring>

#include "platform/dynlib.h"

namespace mivex::platform {

namespace {
// Longer names cannot come from the 64-byte name field of the parameter block.
constexpr size_t kMaxLibraryName = 63;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The length of a name fit to be a library's: not null, not empty, not longer than the field
// holds, and free of control bytes; 0 for any other.
size_t LibraryNameLength(const char *name) {
    if (name == nullptr) return 0;
    const size_t len = strnlen(name, kMaxLibraryName + 1);
    if (len > kMaxLibraryName) return 0;
    for (size_t i = 0; i < len; ++i) {
        if (IsControl(static_cast<unsigned char>(name[i]))) return 0;
    }
    return len;
}
} // namespace

bool IsBareLibraryName(const char *name) {
    const size_t len = LibraryNameLength(name);
    if (len == 0) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < len; ++i) {
        if (IsSeparator(name[i]) || name[i] == ':') return false;
    }
    return true;
}

// "/..." on POSIX; "X:\..." or "\\server\share\..." on Windows ("X:name" and "\name" depend on
// the working folder of a drive).
bool IsAbsoluteLibraryPath(const char *name) {
    if (LibraryNameLength(name) == 0) return false;
#if defined(_WIN32)
    const bool drive = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':' &&
                       IsSeparator(name[2]);
    return drive || (IsSeparator(name[0]) && IsSeparator(name[1]));
#else
    return name[0] == '/';
#endif
}

} // namespace mivex::platform
