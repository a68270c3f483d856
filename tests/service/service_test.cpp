#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "case_print.h"
#include "service/module.h"
#include "service/service.h"

namespace mivex::test {
namespace {

constexpr uint32_t kSetCode = 0xA00;
constexpr uint32_t kGetCode = 0xA01;

// A derived service: the base commands, then a set and a get command.
class TestService : public CService {
public:
    explicit TestService(CModule *owner) : CService(owner, Commands()) {}
    int calls = 0;
    uint32_t lastCode = 0;
    CModule *lastModule = nullptr;
    uint32_t *lastReply = nullptr;
    bool lockedDuringCall = false;

private:
    MIVEX_STATUS Count(CModule *m, uint32_t *reply, uint32_t code, void *) {
        ++calls;
        lastCode = code;
        lastModule = m;
        lastReply = reply;
        lockedDuringCall = HasMutex();
        return 0x77;
    }
    static CommandTable Commands() {
        static constexpr auto kTable =
            JoinCommands(kBaseCommands, std::array<CMD_ENTRY, 2>{{
                                            {kSetCode, 0, static_cast<CommandHandler>(&TestService::Count)},
                                            {kGetCode, kCmdQuery, static_cast<CommandHandler>(&TestService::Count)},
                                        }});
        return CommandTable(kTable);
    }
};

// A module with a serial number of this run's own, so that no other test program shares the
// service's named objects.
class OwnModule : public CModule {
public:
    OwnModule() { serial_ = static_cast<int32_t>(std::random_device{}() & 0x7FFFFFFF); }
};

class ServiceTest : public ::testing::Test {
protected:
    OwnModule module_;
    TestService service_{&module_};
    uint32_t reply_[2] = {0, 0};
};

TEST_F(ServiceTest, ConstructionState) {
    EXPECT_STREQ(service_.Name(), "ADCMIVEX");
    EXPECT_EQ(service_.Number(), -1);
    EXPECT_EQ(service_.Attributes(), 0u);
    EXPECT_EQ(service_.Captured(), 0u);
    EXPECT_EQ(service_.View(), nullptr);
    EXPECT_FALSE(service_.HasMutex());
    EXPECT_EQ(service_.DlgEntry(), nullptr);
    EXPECT_EQ(service_.Owner(), &module_);
}

struct ModeCase {
    uint32_t code;
    uint32_t mode;
    MIVEX_STATUS status;
    int calls;
};
void PrintTo(const ModeCase &c, std::ostream *os) { CaseFields{os}("code", c.code)("mode", c.mode); }

class DispatchModeTest : public ServiceTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DispatchModeTest, CaptureModeTwoAdmitsOnlyQueries) {
    const ModeCase &c = GetParam();
    EXPECT_EQ(service_.Dispatch(&module_, c.code, c.mode, nullptr, reply_), c.status);
    EXPECT_EQ(service_.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Modes, DispatchModeTest,
                         ::testing::Values(ModeCase{kSetCode, 0, 0x77, 1}, ModeCase{kSetCode, 1, 0x77, 1},
                                           ModeCase{kSetCode, 2, STATUS_NOT_IN_MODE, 0}, ModeCase{kSetCode, 3, 0x77, 1},
                                           ModeCase{kGetCode, 2, 0x77, 1},
                                           ModeCase{0x7FFFFFFF, 0, STATUS_UNSUPPORTED, 0},
                                           ModeCase{0x7FFFFFFF, 2, STATUS_UNSUPPORTED, 0},
                                           ModeCase{0, 0, STATUS_UNSUPPORTED, 0}));

TEST_F(ServiceTest, HandlerGetsModuleReplyAndCode) {
    int arg = 0;
    ASSERT_EQ(service_.Dispatch(&module_, kGetCode, 0, &arg, reply_), 0x77u);
    EXPECT_EQ(service_.lastModule, &module_);
    EXPECT_EQ(service_.lastReply, reply_);
    EXPECT_EQ(service_.lastCode, kGetCode);
}

TEST_F(ServiceTest, ADerivedServiceKeepsTheBaseCapture) {
    uint32_t words[2] = {9, 9};
    EXPECT_EQ(service_.Dispatch(&module_, SRVCMD_CAPTURE, 2, words, reply_), STATUS_OK);
    EXPECT_EQ(service_.calls, 0);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
}

TEST_F(ServiceTest, BaseCommands) {
    const struct {
        uint32_t code;
        MIVEX_STATUS status;
    } cases[] = {
        {SRVCMD_RELEASE, STATUS_OK}, {SRVCMD_FREE, STATUS_UNSUPPORTED}, {SRVCMD_GET_INSTANCEINFO, STATUS_UNSUPPORTED}};
    for (const auto &c : cases) {
        EXPECT_EQ(service_.Dispatch(&module_, c.code, 2, nullptr, reply_), c.status) << c.code;
        EXPECT_EQ(service_.HasCommand(c.code), STATUS_OK);
    }
    EXPECT_EQ(service_.Dispatch(&module_, SRVCMD_CAPTURE, 0, nullptr, reply_), STATUS_BAD_ARG);
}

TEST(Service, APlainServiceKnowsOnlyTheBaseCommands) {
    CModule module;
    CService plain(&module);
    for (uint32_t code = 1; code <= 4; ++code) EXPECT_EQ(plain.HasCommand(code), STATUS_OK);
    for (uint32_t code : {0u, 5u, kSetCode, 0x7FFFFFFFu}) EXPECT_EQ(plain.HasCommand(code), STATUS_UNSUPPORTED);
}

constexpr std::array<CMD_ENTRY, 200> ManyRows() {
    std::array<CMD_ENTRY, 200> rows{};
    for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = CMD_ENTRY{0x1000 + 2 * i, 0, nullptr};
    return rows;
}

TEST(Service, ManyCommandsAreFoundByCode) {
    static constexpr auto kMany = JoinCommands(kBaseCommands, ManyRows());
    static_assert(CodesAscend(kMany));
    CModule module;
    CService s(&module, CommandTable(kMany));
    for (uint32_t code = 1; code <= 4; ++code) EXPECT_EQ(s.HasCommand(code), STATUS_OK);
    for (uint32_t i = 0; i < 200; ++i) {
        EXPECT_EQ(s.HasCommand(0x1000 + 2 * i), STATUS_OK);
        EXPECT_EQ(s.HasCommand(0x1000 + 2 * i + 1), STATUS_UNSUPPORTED);
    }
    for (uint32_t code : {0u, 5u, 0xFFFu, 0x1000u + 400, 0xFFFFFFFFu})
        EXPECT_EQ(s.HasCommand(code), STATUS_UNSUPPORTED);
}

TEST_F(ServiceTest, CommandsBeforeBindingRunUnlockedAndAfterUnderTheMutex) {
    EXPECT_EQ(service_.Dispatch(&module_, kSetCode, 0, nullptr, reply_), 0x77u);
    EXPECT_FALSE(service_.lockedDuringCall);
    uint8_t block[349];
    std::memset(block, 0x5A, sizeof block);
    service_.OpenShared(block, sizeof block);
    ASSERT_NE(service_.View(), nullptr);
    EXPECT_EQ(std::memcmp(service_.View(), block, sizeof block), 0);
    for (uint32_t i = 0; i < kSharedTailWords; ++i) EXPECT_EQ(service_.TailWord(i), -1);
    EXPECT_EQ(service_.Dispatch(&module_, kSetCode, 0, nullptr, reply_), 0x77u);
    EXPECT_EQ(service_.lockedDuringCall, service_.HasMutex());
}

TEST_F(ServiceTest, OpeningTwiceChangesNothing) {
    uint8_t first[16], second[16];
    std::memset(first, 1, sizeof first);
    std::memset(second, 2, sizeof second);
    service_.OpenShared(first, sizeof first);
    void *view = service_.View();
    ASSERT_NE(view, nullptr);
    service_.OpenShared(second, sizeof second);
    EXPECT_EQ(service_.View(), view);
    EXPECT_EQ(std::memcmp(view, first, sizeof first), 0);
}

TEST_F(ServiceTest, NamesAreCutToFifteenCharacters) {
    service_.SetName("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_STREQ(service_.Name(), "ABCDEFGHIJKLMNO");
    service_.SetName("A");
    EXPECT_STREQ(service_.Name(), "A");
    service_.SetName(nullptr);
    EXPECT_STREQ(service_.Name(), "");
}

TEST_F(ServiceTest, DlgEntryIsStored) {
    const MIVEX_PROPDLG entry = reinterpret_cast<MIVEX_PROPDLG>(0x1234);
    service_.SetDlgEntry(entry);
    EXPECT_EQ(service_.DlgEntry(), entry);
    EXPECT_EQ(service_.ApplyPageInfo(&module_, nullptr), STATUS_OK);
}

} // namespace
} // namespace mivex::test
