#include <cstring>

#include "platform/dynlib.h"

namespace mivex::platform {

namespace {
// Longer names cannot come from the 64-byte name field of the parameter block.
constexpr size_t kMaxLibraryName = 63;
} // namespace

bool IsBareLibraryName(const char *name) {
    if (name == nullptr) return false;
    const size_t len = strnlen(name, kMaxLibraryName + 1);
    if (len == 0 || len > kMaxLibraryName) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

} // namespace mivex::platform
