#include "stand.h"

#include <random>

namespace mivex::test {

int32_t FreshSerial() {
    static std::mt19937 gen{std::random_device{}()};
    static int32_t next = static_cast<int32_t>(gen() % 1000000000u) + 1;
    return next++;
}

SimBoard *NewBoard(uint32_t serial) {
    SimBoard *board = sim_create(serial);
    sim_set_block_id(board, kAdc, kAdcBlockId);
    sim_set_block_id(board, kMain, kMainBlockId);
    sim_set_fifo(board, kAdc, 32, 8192);
    return board;
}

} // namespace mivex::test
