/*
 * Fills the table by linear probing and keeps it at most half full, so a probe always reaches an
 * empty slot and ends.
 */
#include "service/command_index.h"

#include "service/service.h"

namespace mivex {

void CommandIndex::Insert(const CMD_ENTRY *entry) {
    // With 256 slots the 129th record triggers growth: 2 * 129 is above 256.
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t i = SlotOf(entry->code);
    while (slots_[i].entry != nullptr) {
        if (slots_[i].code == entry->code) return;
        i = Next(i);
    }
    slots_[i] = Slot{entry->code, entry};
    ++used_;
}

void CommandIndex::Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    used_ = 0;
    // The new mask moves records to other slots, so each is inserted afresh; the doubled table is
    // too empty for Insert to call Grow again.
    for (const Slot &s : old)
        if (s.entry != nullptr) Insert(s.entry);
}

} // namespace mivex
