#include <windows.h>

#include <cstdio>

#include "platform/host_log.h"

namespace mivex::platform {

namespace {
using HostPrintFn = void(__cdecl *)(int kind, const char *tag, const char *text);
}

// The host library is already loaded when it drives this library; it is never loaded here.
void HostPrint(int kind, const char *source, const char *text) {
    HMODULE host = GetModuleHandleA("QVT.DLL");
    FARPROC symbol = host != nullptr ? GetProcAddress(host, "QVTI_print") : nullptr;
    if (symbol != nullptr) {
        reinterpret_cast<HostPrintFn>(reinterpret_cast<void *>(symbol))(kind, source, text);
        return;
    }
    std::fprintf(stderr, "[%d] %s: %s\n", kind, source, text);
}

} // namespace mivex::platform
