/*
 * Backs the shared block with a named mapping in the paging file, which openers of the same name
 * share. Open creates or joins the mapping, checks its size and lets only the creator fill it.
 * handle_ and view_ are set together at the end, so a failed Open leaves both null.
 */
#include "platform/shared_memory.h"

#include <windows.h>

#include "platform/object_name.h"

namespace mivex::platform {

bool SharedMemory::Open(const char *name, uint32_t size, Init init, const void *context, bool *created) {
    Close();
    if (created != nullptr) *created = false;
    char safe[MAX_PATH];
    if (name == nullptr || *name == '\0' || size == 0 || init == nullptr || !SafeObjectName(name, safe, sizeof safe))
        return false;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, safe);
    if (mapping == nullptr) return false;
    // Creation also succeeds for a name that exists, and only the last error tells the two apart,
    // so it is read before another call can change it.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    // A length of 0 maps the whole object, so the check below sees the size its creator gave it.
    void *view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    // A mapping made smaller by another opener would let this process read past its end.
    MEMORY_BASIC_INFORMATION region;
    if (view != nullptr && (VirtualQuery(view, &region, sizeof region) == 0 || region.RegionSize < size)) {
        UnmapViewOfFile(view);
        view = nullptr;
    }
    if (view == nullptr) {
        CloseHandle(mapping);
        return false;
    }
    if (!existed) init(view, size, context);
    handle_ = mapping;
    view_ = view;
    if (created != nullptr) *created = !existed;
    return true;
}

void SharedMemory::Close() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (handle_ != nullptr) CloseHandle(handle_);
    view_ = nullptr;
    handle_ = nullptr;
}

} // namespace mivex::platform
