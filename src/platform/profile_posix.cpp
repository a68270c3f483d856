#include "platform/profile.h"

#include <cstring>

namespace mivex::platform {

// Placeholder: every read gives the default, writes are refused.
struct Profile::State {};

Profile::Profile(const char *) {}
Profile::~Profile() = default;

uint32_t Profile::GetString(const char *, const char *, const char *def, char *buf, uint32_t size) {
    if (buf == nullptr || size == 0) return 0;
    std::strncpy(buf, def != nullptr ? def : "", size - 1);
    buf[size - 1] = '\0';
    return static_cast<uint32_t>(std::strlen(buf));
}

bool Profile::WriteString(const char *, const char *, const char *) { return false; }
bool Profile::Flush() { return false; }

} // namespace mivex::platform
