// The command records of a service class: one constexpr table in ascending code order, each row
// pointing at its handler, searched once per command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mivex/abi.h"

namespace mivex {

class CModule;
class CService;

// A command handler: (module object, reply pair, command code, argument record).
using CommandHandler = MIVEX_STATUS (CService::*)(CModule *module, uint32_t *reply, uint32_t code, void *arg);

// Flag bit 0: a query, allowed through a handle of capture mode 2.
constexpr uint32_t kCmdQuery = 1;

struct CMD_ENTRY {
    uint32_t code;
    uint32_t flags;
    CommandHandler handler;
};

// Each code once, in ascending order: what CommandTable::Find needs.
template <size_t N>
constexpr bool CodesAscend(const std::array<CMD_ENTRY, N> &rows) {
    for (size_t i = 1; i < N; ++i)
        if (rows[i - 1].code >= rows[i].code) return false;
    return true;
}

// The rows of a base class followed by those of a derived one.
template <size_t N, size_t M>
constexpr std::array<CMD_ENTRY, N + M> JoinCommands(const std::array<CMD_ENTRY, N> &first,
                                                    const std::array<CMD_ENTRY, M> &second) {
    std::array<CMD_ENTRY, N + M> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = first[i];
    for (size_t i = 0; i < M; ++i) rows[N + i] = second[i];
    return rows;
}

// A view of a static table whose codes ascend.
class CommandTable {
public:
    template <size_t N>
    constexpr explicit CommandTable(const std::array<CMD_ENTRY, N> &rows) : rows_(rows.data()), count_(N) {}

    // The row of the code, or null.
    const CMD_ENTRY *Find(uint32_t code) const;

private:
    const CMD_ENTRY *rows_;
    size_t count_;
};

} // namespace mivex
