// Loading the property-page library by its configured name.
#pragma once

#include <cstdint>

namespace mivex::platform {

// Loads a library by a bare name or an absolute path of at most library::kMaxName characters,
// by the rules of mivex/library_name.hpp; the driver's own folder is where a bare name is
// looked up first. Only a regular file is loaded. Returns the platform handle, which
// LibraryLoaded tells apart from a failure.
uintptr_t LoadLibraryByName(const char *name);
// Whether a handle returned by LoadLibraryByName stands for a loaded library.
bool LibraryLoaded(uintptr_t handle);
void *FindSymbol(uintptr_t library, const char *symbol);
void UnloadLibrary(uintptr_t library);

} // namespace mivex::platform
