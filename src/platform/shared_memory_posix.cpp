#include "platform/shared_memory.h"

#include <cstdlib>

namespace mivex::platform {

// Placeholder until the kernel objects are wired: a block private to this object.
bool SharedMemory::Open(const char *, uint32_t size, Init init, const void *context, bool *created) {
    view_ = std::calloc(1, size);
    if (view_ == nullptr) return false;
    size_ = size;
    init(view_, size, context);
    if (created != nullptr) *created = true;
    return true;
}

void SharedMemory::Close() {
    std::free(view_);
    view_ = nullptr;
    handle_ = nullptr;
}

} // namespace mivex::platform
