// Loading the property-page library by its configured name.
#pragma once

#include <cstdint>

namespace mivex::platform {

// Loads a library. A bare name is looked up in the driver library's own folder first, then in
// the system's standard places, never in the current working directory. 0 on failure.
uintptr_t LoadLibraryByName(const char *name);
void *FindSymbol(uintptr_t library, const char *symbol);
void UnloadLibrary(uintptr_t library);

} // namespace mivex::platform
