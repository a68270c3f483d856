#include "platform/host_log.h"

#include <cstdio>

namespace mivex::platform {

void HostPrint(int kind, const char *source, const char *text) {
    std::fprintf(stderr, "[%d] %s: %s\n", kind, source, text);
}

} // namespace mivex::platform
