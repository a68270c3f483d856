// A settings file's key read back through the profile functions. Header-only, so that
// mivex_test_support stays free of driver layers: only programs that link the platform layer
// include it.
#pragma once

#include <string>

#include "platform/profile.h"

namespace mivex::test {

// The value of a key as the profile functions read it, or "(absent)".
inline std::string IniGet(const std::string &path, const char *section, const char *key) {
    platform::Profile ini(path.c_str(), platform::Profile::Access::Read);
    char value[512];
    ini.GetString(section, key, "(absent)", value, sizeof value);
    return value;
}

} // namespace mivex::test
