/*
 * Routes the replaced global operator new forms through one malloc-based function that counts
 * calls and throws once a set index is reached; the delete forms use free to match. The count and
 * the threshold are plain globals shared by the whole program and reset together.
 */
#include "alloc_failure.h"

#include <cstdlib>
#include <new>

namespace {

constexpr uint32_t kNever = 0xFFFFFFFFu;
uint32_t g_count = 0;
uint32_t g_failFrom = kNever;

void *Allocate(std::size_t size) {
    // The count is compared before it grows: with a threshold of 2, calls 0 and 1 succeed and the
    // third throws.
    if (g_failFrom != kNever && g_count++ >= g_failFrom) throw std::bad_alloc();
    if (g_failFrom == kNever) ++g_count;
    // malloc(0) may return null, which would look like exhaustion, so a zero size asks for one
    // byte.
    void *p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

} // namespace

namespace mivex::test {

void FailAllocationsFrom(uint32_t n) {
    g_count = 0;
    g_failFrom = n;
}

void ClearAllocationFailure() {
    g_count = 0;
    g_failFrom = kNever;
}

uint32_t AllocationsSince() { return g_count; }

} // namespace mivex::test

void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
