// What the multi-process tests' children do through the driver library.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace mivex::test {

// Lets the children that hammer a board start at one moment.
struct StartLine {
    std::atomic<uint32_t> go;
};
void ClearStartLine(void *view, uint32_t size, const void *context);

// A double as text, exactly.
std::string Exact(double value);

} // namespace mivex::test
