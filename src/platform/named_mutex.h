// A mutex shared by every process that opens the same name.
#pragma once

#include <cstdint>

namespace mivex::platform {

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex() { Close(); }
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Creates or opens the mutex (not owned). False when the system refused it.
    bool Open(const char *name);
    bool IsOpen() const { return handle_ != nullptr; }
    // Waits without a time limit. A holder that died releases the mutex to the next waiter.
    void Lock();
    void Unlock();
    void Close();

private:
    void *handle_ = nullptr;
};

} // namespace mivex::platform
