// A plain CAdcSrv bound to a simulated board of the stand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "adc/adc_srv.h"
#include "sim_module.h"
#include "stand.h"

namespace mivex::test {

class AdcFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Names, numbers and opens the shared block of a service, as side command 14 does.
    void Bind(CAdcSrv &srv, const char *name = "ADCTEST");
    MIVEX_STATUS Cmd(uint32_t code, void *arg, uint32_t mode = 0);
    MIVEX_STATUS Capture(CAdcSrv &srv, uint32_t result[2]);
    MIVEX_STATUS Free(CAdcSrv &srv);
    uint32_t Reg(uint32_t block, uint32_t reg) const { return sim_get(board_, block, reg); }
    void SetReg(uint32_t block, uint32_t reg, uint32_t v) { sim_set(board_, block, reg, v); }
    // The accesses since the last clear, as (cmd, block, register, value).
    std::vector<std::vector<uint32_t>> Log() const;
    std::vector<std::vector<uint32_t>> Writes() const;
    void ClearLog() { sim_log_clear(board_); }

    SimBoard *board_ = nullptr;
    std::unique_ptr<SimModule> module_;
    std::unique_ptr<CAdcSrv> srv_;
    SrvParamBlock params_ = StandParams();
};

} // namespace mivex::test
