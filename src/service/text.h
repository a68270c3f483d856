// Bounded text copies into the fixed-size name fields of the records and objects.
#pragma once

#include <cstddef>
#include <cstring>

namespace mivex {

// Copies at most size-1 characters of src (which may be null) and a NUL; the rest of dst is
// zeroed so that no stale bytes cross a boundary. Returns false when src was cut.
inline bool CopyText(char *dst, size_t size, const char *src) {
    if (size == 0) return false;
    const size_t len = src != nullptr ? strnlen(src, size) : 0;
    const size_t n = len < size ? len : size - 1;
    std::memset(dst, 0, size);
    if (n > 0) std::memcpy(dst, src, n);
    return len < size;
}

template <size_t N>
bool CopyText(char (&dst)[N], const char *src) {
    return CopyText(dst, N, src);
}

} // namespace mivex
