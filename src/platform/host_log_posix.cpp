#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/host_log.h"

namespace mivex::platform {

namespace {
using HostPrintFn = void (*)(int kind, const char *tag, const char *text);
}

// The host library, when loaded in this process, exports the print function by name.
void HostPrint(int kind, const char *source, const char *text) {
    void *symbol = dlsym(RTLD_DEFAULT, "QVTI_print");
    if (symbol != nullptr) {
        HostPrintFn print;
        static_assert(sizeof print == sizeof symbol, "function and data pointers differ");
        std::memcpy(&print, &symbol, sizeof print);
        print(kind, source, text);
        return;
    }
    std::fprintf(stderr, "[%d] %s: %s\n", kind, source, text);
}

} // namespace mivex::platform
