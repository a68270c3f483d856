// POSIX helpers the platform sources share. System calls that a signal can interrupt before
// they did anything are simply made again.
#pragma once

#include <sys/resource.h>

#include <cerrno>
#include <cstdint>

namespace mivex::platform {

// Calls `call` until it fails with anything but EINTR; returns its last result.
template <class Call>
auto RetryOnEintr(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

// A file the limit would cut would kill the process with SIGXFSZ when it grows.
inline bool FileSizeAllowed(uint64_t size) {
    struct rlimit limit {};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur);
}

} // namespace mivex::platform
