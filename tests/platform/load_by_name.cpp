// Loads the library named by argv[1] through the driver's loader and the client's: the system's
// search path is the one this process started with. Exits 0 when both refused it.
#include <string>

#include "mivex/loader.hpp"
#include "platform/dynlib.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const bool driver = mivex::platform::LibraryLoaded(mivex::platform::LoadLibraryByName(argv[1]));
    std::string error;
    const bool client = mivex::client::DynamicLibrary().LoadNamed(argv[1], "", &error);
    return driver || client ? 1 : 0;
}
