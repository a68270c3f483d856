#include <gtest/gtest.h>

#include "bound_service.h"
#include "case_print.h"
#include "child_process.h"
#include "multiproc_actions.h"
#include "platform/shared_memory.h"
#include "process.h"
#include "start_line.h"

namespace mivex::test {
namespace {

// Serials of this run only, so that concurrent runs never share a service.
uint32_t Serial(uint32_t offset) { return (static_cast<uint32_t>(ProcessId()) << 4) + offset; }

std::string RunChild(const std::vector<std::string> &args) {
    Child child;
    if (!child.Start(args)) return "not started";
    const std::string line = child.ReadLine();
    return child.Wait() == 0 ? line : "failed: " + line;
}

class SharedService : public ::testing::Test {
protected:
    void SetUp() override {
        board_ = sim_create(Serial(0));
        ASSERT_EQ("", service_.Open(board_, "MPSHARE"));
    }
    void TearDown() override { sim_destroy(board_); }

    SimBoard *board_ = nullptr;
    BoundService service_;
};

TEST_F(SharedService, SameNameAndSerialShareOneParameterBlock) {
    const auto set = service_.Adc().SetGainTuning(0, 0.5);
    ASSERT_TRUE(set.ok()) << set.status.text();
    // The child's own fresh block would hold the default gain tuning; it sees this process's instead.
    EXPECT_EQ(Exact(set.value), RunChild({"get_tuning", std::to_string(Serial(0)), "MPSHARE", "0"}));
    const std::string childSet = RunChild({"set_tuning", std::to_string(Serial(0)), "MPSHARE", "1", "-0.25"});
    const auto seen = service_.Adc().GainTuning(1);
    ASSERT_TRUE(seen.ok());
    EXPECT_EQ(childSet, Exact(seen.value));
}

struct OtherService {
    const char *name;
    uint32_t serialOffset;
};
void PrintTo(const OtherService &c, std::ostream *os) {
    CaseFields{os}("name", c.name)("serial offset", c.serialOffset);
}

class SeparateService : public SharedService, public ::testing::WithParamInterface<OtherService> {};

TEST_P(SeparateService, KeepsItsOwnBlock) {
    SimBoard *freshBoard = sim_create(Serial(9));
    std::string untouched;
    {
        BoundService fresh;
        ASSERT_EQ("", fresh.Open(freshBoard, "MPSHARE"));
        untouched = Exact(fresh.Adc().GainTuning(0).value);
    }
    sim_destroy(freshBoard);
    const auto set = service_.Adc().SetGainTuning(0, 0.5);
    ASSERT_TRUE(set.ok());
    ASSERT_NE(untouched, Exact(set.value));
    EXPECT_EQ(untouched,
              RunChild({"get_tuning", std::to_string(Serial(GetParam().serialOffset)), GetParam().name, "0"}));
}

INSTANTIATE_TEST_SUITE_P(NameOrSerial, SeparateService,
                         ::testing::Values(OtherService{"MPOTHER", 0}, OtherService{"MPSHARE", 1}));

// Several processes set the channel mask of one shared board at once. Under one service name
// the named mutex keeps every command's accesses together; under different names nothing does,
// which shows that the detector sees interleavings.
class Serialisation : public ::testing::TestWithParam<bool> {};

TEST_P(Serialisation, OneServiceNameMeansNoInterleaving) {
    const bool sameName = GetParam();
    const std::string boardName = "mp_board_" + std::to_string(ProcessId()) + (sameName ? "_same" : "_diff");
    const std::string startName = "mp_start_" + std::to_string(ProcessId()) + (sameName ? "_same" : "_diff");
    const uint32_t serial = Serial(sameName ? 3 : 4);
    SimBoard *board = sim_open_shared(boardName.c_str(), serial, nullptr);
    ASSERT_NE(nullptr, board);
    platform::SharedMemory startMemory;
    ASSERT_TRUE(startMemory.Open(startName.c_str(), sizeof(StartLine), ClearStartLine, nullptr, nullptr));
    StartLine *start = static_cast<StartLine *>(startMemory.View());
    uint32_t perCommand = 0;
    {
        BoundService probe;
        ASSERT_EQ("", probe.Open(board, "MPSER"));
        const uint32_t before = sim_log_count(board);
        uint32_t mask = 1;
        ASSERT_TRUE(probe.Adc().Raw(ADC_SET_CHANMASK, &mask).ok());
        perCommand = sim_log_count(board) - before;
    }
    ASSERT_GE(perCommand, 2u) << "a command of one access cannot be interleaved";

    constexpr int kChildren = 4;
    Child children[kChildren];
    for (int i = 0; i < kChildren; ++i) {
        // Unserialised children run until their accesses have met at least once (bounded), so that
        // the detector's positive case does not depend on how the scheduler spreads them.
        const std::string service = sameName ? "MPSER" : "MPSER" + std::to_string(i);
        const std::string count = sameName ? "1500" : "200000";
        const std::string stop = sameName ? "all" : "until-interleaved";
        ASSERT_TRUE(children[i].Start({"hammer", boardName, std::to_string(serial), service, startName, count, stop}));
    }
    for (Child &c : children) ASSERT_EQ("ready", c.ReadLine());
    sim_set_command_size(board, perCommand);
    start->go.store(1);
    for (Child &c : children) EXPECT_EQ(0, c.Wait());
    if (sameName) {
        EXPECT_EQ(0u, sim_interleavings(board));
    } else {
        EXPECT_GT(sim_interleavings(board), 0u);
    }
    sim_destroy(board);
}

INSTANTIATE_TEST_SUITE_P(ServiceNames, Serialisation, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &i) {
    return std::string(i.param ? "Same" : "Different");
});

} // namespace
} // namespace mivex::test
