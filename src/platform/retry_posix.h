// POSIX helpers the platform sources share; the EINTR retry is the public one.
#pragma once

#include <sys/resource.h>

#include <cstdint>

#include "mivex/retry.hpp"

namespace mivex::platform {

// A file the limit would cut would kill the process with SIGXFSZ when it grows.
inline bool FileSizeAllowed(uint64_t size) {
    struct rlimit limit {};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur);
}

} // namespace mivex::platform
