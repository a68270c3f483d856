// Prints where this process keeps its shared objects and, with XDG_RUNTIME_DIR unset, where
// mivexd keeps its socket: the isolation tests run it as other users and environments.
#include <cstdio>
#include <string>

#include "mivex/user_folder.hpp"
#include "platform/named_object_posix.h"

int main() {
    // The objects' folder first: it makes the key file that a client then reads.
    const std::string objects = mivex::platform::NamedObjectFolder();
    const std::string service = mivex::user::PrivateFolder("/tmp/mivexd", "mivexd", false);
    std::printf("%s\n%s\n", objects.c_str(), service.c_str());
    return 0;
}
