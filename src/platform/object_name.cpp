/*
 * Escapes a name byte by byte into the caller's buffer, stopping before the first byte or %XX
 * group that would not fit whole.
 */
#include "platform/object_name.h"

#include <cstdio>

namespace mivex::platform {

namespace {
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%'; }
} // namespace

bool SafeObjectName(const char *name, char *out, size_t size) {
    if (out == nullptr || size == 0) return false;
    size_t n = 0;
    for (const char *p = name != nullptr ? name : ""; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const size_t need = NeedsEscape(c) ? 3 : 1;
        // The `>=` keeps a byte for the NUL: with size 4, "/" fits as "%2F", but "a/" is cut to
        // "a".
        if (n + need >= size) {
            out[n] = '\0';
            return false;
        }
        if (need == 3) {
            std::snprintf(out + n, 4, "%%%02X", c);
        } else {
            out[n] = static_cast<char>(c);
        }
        n += need;
    }
    out[n] = '\0';
    return true;
}

} // namespace mivex::platform
