// Loads the built driver library from the folder of the running test program, as a host
// loads it, and looks up its exports by name.
#pragma once

namespace mivex::test {

// False when the library could not be loaded.
bool LoadDriverLibrary();
// An export by name, or null.
void *DriverSymbol(const char *name);

} // namespace mivex::test
