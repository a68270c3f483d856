/*
 * Wraps a file name into its temporary name: "a.ini" with number 0 gives ".a.ini.~0".
 */
#include <cstdio>

#include "platform/profile.h"

namespace mivex::platform {

std::string TempName(const std::string &file, uint32_t number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".~%u", static_cast<unsigned>(number));
    return "." + file + suffix;
}

} // namespace mivex::platform
