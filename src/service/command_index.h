// The command registry's lookup: an open-addressing table from command code to the first record
// registered with that code. One multiplication and, almost always, one probe per lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mivex {

struct CMD_ENTRY;

class CommandIndex {
public:
    CommandIndex() : slots_(kInitialSlots, nullptr) {}

    // Keeps an earlier record of the same code.
    void Insert(const CMD_ENTRY *entry);
    const CMD_ENTRY *Find(uint32_t code) const;

private:
    static constexpr size_t kInitialSlots = 256; // holds the ADC command set at under half load

    size_t Slot(uint32_t code) const { return (code * 0x9E3779B1u) & (slots_.size() - 1); }
    void Grow();

    std::vector<const CMD_ENTRY *> slots_; // size a power of two, at most half full
    size_t used_ = 0;
};

} // namespace mivex
