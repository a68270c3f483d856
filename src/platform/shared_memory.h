// A named block of memory shared by every process that opens the same name. It lives while
// any process holds it open and is gone when the last holder closes it or dies.
#pragma once

#include <cstdint>

namespace mivex::platform {

class SharedMemory {
public:
    // Called on a block this process creates, before any other process can see its bytes.
    using Init = void (*)(void *view, uint32_t size, const void *context);

    SharedMemory() = default;
    ~SharedMemory() { Close(); }
    SharedMemory(const SharedMemory &) = delete;
    SharedMemory &operator=(const SharedMemory &) = delete;

    // Opens the block of this name, creating it with `size` bytes when it does not exist.
    // `created` (optional) tells whether this call created it. False when the system refused.
    bool Open(const char *name, uint32_t size, Init init, const void *context, bool *created);
    void *View() const { return view_; }
    // Unmaps the view, then closes the mapping.
    void Close();

private:
    void *view_ = nullptr;
    void *handle_ = nullptr;
};

} // namespace mivex::platform
