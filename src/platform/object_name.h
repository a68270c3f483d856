// Kernel object names built from host-supplied text must stay inside their namespace.
#pragma once

#include <cstddef>

namespace mivex::platform {

// Copies `name` into `out` (at most size-1 bytes and a NUL), replacing every byte that a
// kernel object name cannot hold ('/', '\\', control bytes, '%') with %XX, so that different
// names stay different and ordinary names are unchanged. Returns false when it had to cut.
bool SafeObjectName(const char *name, char *out, size_t size);

} // namespace mivex::platform
