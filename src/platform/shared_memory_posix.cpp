/*
 * Backs the shared block with a named object of kind 's'. Open drops whatever the instance held
 * before, so a failed Open leaves it closed rather than on the old block.
 */
#include "platform/shared_memory.h"

#include "platform/named_object_posix.h"

namespace mivex::platform {

bool SharedMemory::Open(const char *name, uint32_t size, Init init, const void *context, bool *created) {
    Close();
    NamedObject *object = OpenNamedObject('s', name, size, init, context, created);
    if (object == nullptr) return false;
    handle_ = object;
    view_ = object->view;
    return true;
}

void SharedMemory::Close() {
    CloseNamedObject(static_cast<NamedObject *>(handle_));
    handle_ = nullptr;
    view_ = nullptr;
}

} // namespace mivex::platform
