// A module object whose register access goes to a simulated base module: the smallest CModule
// that binds a service to a SimBoard in unit tests and benchmarks.
#pragma once

#include "side/module.h"
#include "sim_board.h"

namespace mivex::test {

class SimModule : public CModule {
public:
    SimModule(SimBoard *board, int32_t serial) : board_(board) { serial_ = serial; }
    MIVEX_STATUS RegAccess(uint32_t cmd, void *record) override {
        return sim_entry()(sim_base(board_), nullptr, cmd, record);
    }

private:
    SimBoard *board_;
};

} // namespace mivex::test
