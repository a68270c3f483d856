// System calls that a signal interrupted before they did anything (EINTR) are simply made
// again: the one helper for the driver, the tools and the socket client. POSIX, header-only,
// any pointer width.
#pragma once

#include <cerrno>

namespace mivex {

// Calls `call` until it fails with anything but EINTR; returns its last result.
template <class Call>
auto RetryOnEintr(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

} // namespace mivex
