// Private-profile files through the Windows kernel, which reads and writes the file itself.
#include "platform/profile.h"

#include <windows.h>

#include <string>

namespace mivex::platform {

struct Profile::State {
    std::string path;
    bool failed = false;
};

Profile::Profile(const char *path) : state_(std::make_unique<State>()) {
    if (path != nullptr) state_->path = path;
}

Profile::~Profile() = default;

uint32_t Profile::GetString(const char *section, const char *key, const char *def, char *buf, uint32_t size) {
    if (buf == nullptr || size == 0) return 0;
    if (section == nullptr || key == nullptr || state_->path.empty()) {
        // The kernel lists names for a null section or key; a lookup gives the default.
        const std::string fallback = def != nullptr ? def : "";
        const size_t n = fallback.size() < size - 1 ? fallback.size() : size - 1;
        fallback.copy(buf, n);
        buf[n] = '\0';
        return static_cast<uint32_t>(n);
    }
    return GetPrivateProfileStringA(section, key, def != nullptr ? def : "", buf, size, state_->path.c_str());
}

bool Profile::WriteString(const char *section, const char *key, const char *value) {
    // A null key or value would delete rather than write.
    if (section == nullptr || key == nullptr || value == nullptr || !IsOneLine(section) || !IsOneLine(key) ||
        !IsOneLine(value)) {
        return false;
    }
    if (state_->path.empty() || !WritePrivateProfileStringA(section, key, value, state_->path.c_str())) {
        state_->failed = true;
        return false;
    }
    return true;
}

bool Profile::Flush() {
    // The flush call's own result does not tell success: the kernel writes through on every
    // call, so a write that failed is what makes the commit fail.
    if (!state_->path.empty()) WritePrivateProfileStringA(nullptr, nullptr, nullptr, state_->path.c_str());
    return !state_->failed;
}

} // namespace mivex::platform
