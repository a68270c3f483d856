/*
 * Builds a fresh simulated board, module and service for each test and sends service commands
 * through Dispatch. SetUp ends with a capture and an emptied access log, so Log and Writes show
 * just what the test itself caused. Both read the board's log, Writes by filtering what Log
 * returns.
 */
#include "adc_fixture.h"

namespace mivex::test {

void AdcFixture::SetUp() {
    const int32_t serial = FreshSerial();
    board_ = NewBoard(static_cast<uint32_t>(serial));
    module_ = std::make_unique<SimModule>(board_, serial);
    srv_ = std::make_unique<CAdcSrv>(module_.get());
    Bind(*srv_);
    uint32_t result[2];
    ASSERT_EQ(Capture(*srv_, result), STATUS_OK);
    ASSERT_EQ(result[0], 1u);
    ClearLog();
}

void AdcFixture::TearDown() {
    // The service was built on the module and the module on the board, so they go in reverse
    // order.
    srv_.reset();
    module_.reset();
    sim_destroy(board_);
}

void AdcFixture::Bind(CAdcSrv &srv, const char *name) {
    srv.SetName(name);
    srv.SetNumber(kServiceNumber);
    srv.OpenShared(&params_, sizeof params_);
    ASSERT_NE(srv.Params(), nullptr);
}

MIVEX_STATUS AdcFixture::Cmd(uint32_t code, void *arg, uint32_t mode) {
    uint32_t reply[2] = {0, 0};
    const MIVEX_STATUS status = srv_->Dispatch(module_.get(), code, mode, arg, reply);
    // A nonzero first reply word fails the test without stopping it, so the status still reaches
    // the caller.
    EXPECT_EQ(reply[0], 0u);
    return status;
}

MIVEX_STATUS AdcFixture::Capture(CAdcSrv &srv, uint32_t result[2]) {
    uint32_t reply[2] = {0, 0};
    return srv.Dispatch(module_.get(), SRVCMD_CAPTURE, 0, result, reply);
}

MIVEX_STATUS AdcFixture::Free(CAdcSrv &srv) {
    uint32_t reply[2] = {0, 0};
    return srv.Dispatch(module_.get(), SRVCMD_FREE, 0, nullptr, reply);
}

std::vector<std::vector<uint32_t>> AdcFixture::Log() const {
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = 0; i < sim_log_count(board_); ++i) {
        const SimAccess *a = sim_log_at(board_, i);
        EXPECT_EQ(a->service, static_cast<uint32_t>(kServiceNumber));
        out.push_back({a->cmd, a->block, a->reg, a->value});
    }
    return out;
}

std::vector<std::vector<uint32_t>> AdcFixture::Writes() const {
    std::vector<std::vector<uint32_t>> out;
    // The command word is dropped: a write of 5 to register 14 of block 1 comes out as {1, 14, 5}.
    for (const auto &a : Log())
        if (a[0] == REGCMD_WRITE) out.push_back({a[1], a[2], a[3]});
    return out;
}

} // namespace mivex::test
