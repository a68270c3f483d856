#include "platform/dynlib.h"

namespace mivex::platform {

// Placeholder: no library is ever loaded.
uintptr_t LoadLibraryByName(const char *) { return 0; }
void *FindSymbol(uintptr_t, const char *) { return nullptr; }
void UnloadLibrary(uintptr_t) {}

} // namespace mivex::platform
