// What the platform tests' child processes do, and the block they share with the parent.
#pragma once

#include <cstdint>
#include <string>

namespace mivex::test {

struct TestBlock {
    char text[16];
    uint32_t marker;
    uint32_t counter;
};

constexpr uint32_t kChildMarker = 0xC0FFEE;

// Init of a new TestBlock: `context` is the text to put in it.
void InitTestBlock(void *view, uint32_t size, const void *context);

// What "save_forever" writes: the key "n" (a count) and "tail" (this text) of its section.
constexpr char kSaverSection[] = "Saver";
std::string SaverTail();

// A name no concurrent test run uses.
std::string UniqueName(const std::string &tag);

} // namespace mivex::test
