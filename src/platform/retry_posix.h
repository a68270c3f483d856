// System calls that a signal can interrupt before they did anything are simply made again.
#pragma once

#include <cerrno>

namespace mivex::platform {

// Calls `call` until it fails with anything but EINTR; returns its last result.
template <class Call>
auto RetryOnEintr(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

} // namespace mivex::platform
