#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/object_name.h"

namespace mivex::platform {

bool NamedMutex::Open(const char *name) {
    Close();
    char safe[MAX_PATH];
    if (name == nullptr || *name == '\0' || !SafeObjectName(name, safe, sizeof safe)) return false;
    handle_ = CreateMutexA(nullptr, FALSE, safe);
    return handle_ != nullptr;
}

// WAIT_ABANDONED (the holder died) also leaves the mutex owned by this thread.
void NamedMutex::Lock() {
    if (handle_ != nullptr) WaitForSingleObject(handle_, INFINITE);
}

void NamedMutex::Unlock() {
    if (handle_ != nullptr) ReleaseMutex(handle_);
}

void NamedMutex::Close() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
}

} // namespace mivex::platform
