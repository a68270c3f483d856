// A board service bound to a simulated base module through a minimal module object, with a
// parameter block of known values in its own shared block.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "board/mivex_srv.h"
#include "sim_module.h"
#include "stand.h"

namespace mivex::test {

// Exposes the block numbers that Capture would find.
class BoundSrv : public CAdcMivexSrv {
public:
    using CAdcMivexSrv::CAdcMivexSrv;
    void UseBlocks(int32_t adc, int32_t main) {
        adcBlock_ = adc;
        mainBlock_ = main;
    }
};

constexpr uint32_t kDacLoadReg = 14;

class BoardTest : public ::testing::Test {
protected:
    BoardTest() : board_(NewBoard(kSerial)), module_(board_, kSerial), srv_(&module_) {}
    ~BoardTest() override { sim_destroy(board_); }

    // Binds the service with a parameter block of the given input kind.
    void Bind(uint32_t kind = 0) { Bind(StandParams(kind)); }
    void Bind(const SrvParamBlock &params) {
        char name[16];
        std::snprintf(name, sizeof name, "BT%08X", static_cast<unsigned>(std::random_device{}()));
        srv_.SetName(name);
        srv_.SetNumber(0);
        srv_.OpenShared(&params, sizeof params);
        ASSERT_NE(srv_.Params(), nullptr);
        srv_.UseBlocks(kAdc, kMain);
        sim_log_clear(board_);
    }

    SrvParamBlock &P() { return *srv_.Params(); }
    uint32_t Reg(uint32_t block, uint32_t reg) const { return sim_get(board_, block, reg); }
    void SetReg(uint32_t block, uint32_t reg, uint32_t v) { sim_set(board_, block, reg, v); }
    uint32_t Writes(uint32_t block, uint32_t reg) const { return sim_count(board_, REGCMD_WRITE, block, reg); }

    // The values written to the DAC load register since the last log clear, in order.
    std::vector<uint32_t> DacLoads() const {
        std::vector<uint32_t> loads;
        for (uint32_t i = 0; i < sim_log_count(board_); ++i) {
            const SimAccess *a = sim_log_at(board_, i);
            if (a != nullptr && a->cmd == REGCMD_WRITE && a->block == kMain && a->reg == kDacLoadReg) {
                loads.push_back(a->value);
            }
        }
        return loads;
    }

    static constexpr int32_t kSerial = 7311;
    SimBoard *board_;
    SimModule module_;
    BoundSrv srv_;
};

} // namespace mivex::test
