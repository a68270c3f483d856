/*
 * Finds a command's row by binary search, which needs ascending codes. lower_bound stops at the
 * first code not below the wanted one, so equality is still tested.
 */
#include "service/command_table.h"

#include <algorithm>

namespace mivex {

const CMD_ENTRY *CommandTable::Find(uint32_t code) const {
    const CMD_ENTRY *end = rows_ + count_;
    const CMD_ENTRY *row =
        std::lower_bound(rows_, end, code, [](const CMD_ENTRY &r, uint32_t c) { return r.code < c; });
    return row != end && row->code == code ? row : nullptr;
}

} // namespace mivex
