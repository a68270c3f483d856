#include "service/command_index.h"

#include "service/service.h"

namespace mivex {

void CommandIndex::Insert(const CMD_ENTRY *entry) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t i = Slot(entry->code);
    while (slots_[i] != nullptr) {
        if (slots_[i]->code == entry->code) return;
        i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = entry;
    ++used_;
}

const CMD_ENTRY *CommandIndex::Find(uint32_t code) const {
    for (size_t i = Slot(code);; i = (i + 1) & (slots_.size() - 1)) {
        const CMD_ENTRY *e = slots_[i];
        if (e == nullptr || e->code == code) return e;
    }
}

void CommandIndex::Grow() {
    std::vector<const CMD_ENTRY *> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    used_ = 0;
    for (const CMD_ENTRY *e : old)
        if (e != nullptr) Insert(e);
}

} // namespace mivex
