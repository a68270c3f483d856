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
    CommandIndex() : slots_(kInitialSlots), mask_(kInitialSlots - 1) {}

    // Keeps an earlier record of the same code.
    void Insert(const CMD_ENTRY *entry);

    // Inline, as it runs on every dispatch.
    const CMD_ENTRY *Find(uint32_t code) const {
        for (size_t i = SlotOf(code);; i = Next(i)) {
            const Slot &s = slots_[i];
            if (s.entry == nullptr || s.code == code) return s.entry;
        }
    }

private:
    static constexpr size_t kInitialSlots = 256; // holds the ADC command set at under half load

    // The code is kept beside the record so that a probe reads one slot, not the record too.
    struct Slot {
        uint32_t code = 0;
        const CMD_ENTRY *entry = nullptr; // null: empty
    };

    size_t SlotOf(uint32_t code) const { return (code * 0x9E3779B1u) & mask_; }
    size_t Next(size_t i) const { return (i + 1) & mask_; }
    void Grow();

    std::vector<Slot> slots_; // size a power of two, at most half full
    size_t mask_;             // slots_.size() - 1, kept so that a lookup reads no vector bounds
    size_t used_ = 0;
};

} // namespace mivex
