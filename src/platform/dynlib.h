// Loading the property-page library by its configured name.
#pragma once

#include <cstdint>

namespace mivex::platform {

// Loads a library by a bare name (no path separator, no drive, not "." or ".."), or by an
// absolute path, which names the one file the configuration chose and is loaded as it stands.
// Any other name (a relative path with a folder part, a drive-relative one) is refused. A bare
// name is looked up in the driver library's own folder first, then in the system's standard
// places, never in the current working directory; the platform's file decoration is added
// unless the name already carries it ("NAME.dll"; "libNAME.so", then "NAME.so"). Returns the
// platform handle, which LibraryLoaded tells apart from a failure.
uintptr_t LoadLibraryByName(const char *name);
// Whether a handle returned by LoadLibraryByName stands for a loaded library.
bool LibraryLoaded(uintptr_t handle);
void *FindSymbol(uintptr_t library, const char *symbol);
void UnloadLibrary(uintptr_t library);

// The two forms of name LoadLibraryByName accepts.
bool IsBareLibraryName(const char *name);
bool IsAbsoluteLibraryPath(const char *name);

} // namespace mivex::platform
