/*
 * Builds the simulated board and the parameter block that tests start from, and hands out serial
 * numbers. The serials count up from a random start, so two test runs at once are unlikely to
 * share one.
 */
#include "stand.h"

#include <random>

namespace mivex::test {

int32_t FreshSerial() {
    static std::mt19937 gen{std::random_device{}()};
    // The start lies between 1 and 1000000000, which leaves over a billion increments before
    // int32_t overflows.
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

SrvParamBlock StandParams(uint32_t subType) {
    // The braces zero the block, so a field not set below reads as 0.
    SrvParamBlock p{};
    p.SubType = subType;
    p.Bits = 14;
    p.CodeType = 1;
    p.AdcCount = 2;
    p.MinRate = 1000;
    p.MaxRate = 250000000;
    p.InpRange = 1000;
    p.RefGen1 = 125000000;
    p.RefGen2 = 100000000;
    p.SysRefGen = 66000000;
    p.BaseExtClk = 100000000;
    p.AdcRefGen0 = 100000000;
    p.AdcRefGen1 = 120000000;
    p.ExtClk = 50000000;
    p.RefPvs = 2500;
    p.Gain[0] = 3.0;
    p.Gain[1] = -3.0;
    const double ranges[4] = {0.5, 1.0, 2.0, 5.0};
    for (int i = 0; i < 4; ++i) p.InpRanges[i] = ranges[i];
    for (int i = 0; i < 32; ++i) p.RangeCal[i] = 10000;
    return p;
}

} // namespace mivex::test
