// Lets processes that hammer one board start at one moment: a flag in shared memory that the
// parent raises once every child is ready.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

namespace mivex::test {

struct StartLine {
    std::atomic<uint32_t> go;
};

// The init function of a new block holding a StartLine: the flag down.
inline void ClearStartLine(void *view, uint32_t, const void *) { new (view) StartLine{{0}}; }

} // namespace mivex::test
