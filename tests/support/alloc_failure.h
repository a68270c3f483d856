// This test program replaces the global allocation functions so that a test can make an
// allocation fail.
#pragma once

#include <cstdint>

namespace mivex::test {

// The n-th allocation from now (0 = the next one) and every later one throw std::bad_alloc,
// until ClearAllocationFailure.
void FailAllocationsFrom(uint32_t n);
void ClearAllocationFailure();
// Allocations made since the last FailAllocationsFrom or ClearAllocationFailure.
uint32_t AllocationsSince();

} // namespace mivex::test
