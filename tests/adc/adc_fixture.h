// A plain CAdcSrv bound to a simulated board: block 0 is the ADC block (the generic service's
// choice), block 1 the main block.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "adc/adc_srv.h"
#include "sim_board.h"
#include "sim_module.h"

namespace mivex::test {

constexpr int32_t kAdc = 0;
constexpr int32_t kMain = 1;
constexpr int32_t kServiceNumber = 3;

// A serial number of its own for every fixture, so that shared blocks never meet across tests.
int32_t FreshSerial();
SrvParamBlock DefaultParams();

class AdcFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Names, numbers and opens the shared block of a service, as side command 14 does.
    void Bind(CAdcSrv &srv, const char *name = "ADCTEST");
    MIVEX_STATUS Cmd(uint32_t code, void *arg, uint32_t mode = 0);
    MIVEX_STATUS Capture(CAdcSrv &srv, uint32_t result[2]);
    uint32_t Reg(int32_t block, uint32_t reg) const { return sim_get(board_, static_cast<uint32_t>(block), reg); }
    void SetReg(int32_t block, uint32_t reg, uint32_t v) { sim_set(board_, static_cast<uint32_t>(block), reg, v); }
    // The accesses since the last clear, as (cmd, block, register, value).
    std::vector<std::vector<uint32_t>> Log() const;
    std::vector<std::vector<uint32_t>> Writes() const;
    void ClearLog() { sim_log_clear(board_); }

    SimBoard *board_ = nullptr;
    std::unique_ptr<SimModule> module_;
    std::unique_ptr<CAdcSrv> srv_;
    SrvParamBlock params_ = DefaultParams();
};

} // namespace mivex::test
