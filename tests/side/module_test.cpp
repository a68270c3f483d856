/*
 * Tests submodule objects from creation to deletion: routing of service commands, attaching to a
 * simulated base board, register access through it, the parameter block and its shared copy, and
 * the turning of exceptions into status codes. Most tests start from a module without services and
 * append their own, or attach a board made by sim_create and then count the calls in its log.
 * Services are appended by address and live on the test's stack, so they must stay in scope while
 * commands are sent. A board must outlive the last register access made through the module.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_print.h"
#include "id_builder.h"
#include "module_fixture.h"
#include "service/service.h"
#include "side/service_block.h"
#include "sim_board.h"

namespace mivex::test {
namespace {

constexpr uint32_t kProbeCode = 0x10;

// A service that records which instance a command reached.
class ProbeService : public CService {
public:
    ProbeService(CModule *owner, int32_t number) : CService(owner, Commands()) { SetNumber(number); }
    int calls = 0;
    void *lastArg = nullptr;

private:
    static CommandTable Commands() {
        // The probe command is added to the base commands, so the service still answers those. The
        // cast turns a pointer to a member of this class into the common handler type, which is
        // valid only because the handler runs on a ProbeService.
        static constexpr auto kTable = JoinCommands(
            kBaseCommands,
            std::array<CMD_ENTRY, 1>{{{kProbeCode, 0, static_cast<CommandHandler>(&ProbeService::Probe)}}});
        return CommandTable(kTable);
    }
    MIVEX_STATUS Probe(CModule *, uint32_t *, uint32_t, void *arg) {
        ++calls;
        lastArg = arg;
        // The tests look for this value to see that a handler's own status comes back through
        // ServiceCtrl unchanged.
        return 0x1234;
    }
};

// A submodule without an ADC service, to which tests append their own services.
ModulePtr EmptyModule() {
    Made made = MakeFromList(nullptr, {{"adccnt", "0"}});
    return std::move(made.module);
}

TEST(Module, RoutesByTheServiceNumberOfThePackedHandle) {
    ModulePtr m = EmptyModule();
    ProbeService s0(m.get(), 0), s5(m.get(), 5), s63(m.get(), 63);
    m->AppendService(&s0);
    m->AppendService(&s5);
    m->AppendService(&s63);
    uint32_t reply[2] = {0, 0};
    int arg = 0;
    // Bits outside 16-21 and 23-24 change nothing.
    EXPECT_EQ(m->ServiceCtrl(0xFE40FFFFu & ~(0x3Fu << 16) & ~(3u << 23), kProbeCode, &arg, reply), 0x1234u);
    // Both masks leave the handle at 0xFE40FFFF. Its bits 16 to 21 are zero, so the command
    // reaches service 0 although many other bits are set.
    EXPECT_EQ(s0.calls, 1);
    EXPECT_EQ(s0.lastArg, &arg);
    // The second handle argument takes no part in choosing the service: with 1 here and 0 below,
    // the number alone decides.
    EXPECT_EQ(m->ServiceCtrl(MIVEX_HANDLE(5, 1), kProbeCode, nullptr, reply), 0x1234u);
    EXPECT_EQ(s5.calls, 1);
    EXPECT_EQ(m->ServiceCtrl(MIVEX_HANDLE(63, 0), kProbeCode, nullptr, reply), 0x1234u);
    EXPECT_EQ(s63.calls, 1);
    // A number that no service has gives a status and calls no handler.
    EXPECT_EQ(m->ServiceCtrl(MIVEX_HANDLE(7, 0), kProbeCode, nullptr, reply), STATUS_UNSUPPORTED);
}

TEST(Module, AServiceNumberedAbove63CannotBeReached) {
    ModulePtr m = EmptyModule();
    // The handle has six bits for the number, so 63 is the highest it can name. Cut to six bits,
    // 64 would become 0; sending to service 0 shows that the full number is compared and that this
    // service does not answer in its place.
    ProbeService s(m.get(), 64);
    m->AppendService(&s);
    uint32_t reply[2] = {0, 0};
    EXPECT_EQ(m->ServiceCtrl(MIVEX_HANDLE(0, 0), kProbeCode, nullptr, reply), STATUS_UNSUPPORTED);
    EXPECT_EQ(s.calls, 0);
}

TEST(Module, TheFirstServiceWithANumberWins) {
    ModulePtr m = EmptyModule();
    ProbeService first(m.get(), 3), second(m.get(), 3);
    m->AppendService(&first);
    m->AppendService(&second);
    uint32_t reply[2] = {0, 0};
    m->ServiceCtrl(MIVEX_HANDLE(3, 0), kProbeCode, nullptr, reply);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    // The answer is STATUS_OK only if the service exists and its table has the code. The next two
    // lines each break one of these conditions.
    EXPECT_EQ(m->HasServiceCmd(3, kProbeCode), STATUS_OK);
    EXPECT_EQ(m->HasServiceCmd(3, 0x7FFFFFFF), STATUS_UNSUPPORTED);
    EXPECT_EQ(m->HasServiceCmd(4, kProbeCode), STATUS_UNSUPPORTED);
}

TEST(Module, RegAccessBeforeAttachCallsNothing) {
    ModulePtr m = EmptyModule();
    // With no base attached there is nowhere to send the access. FindBlock depends on such reads
    // and so reports -1, its value for a block not found.
    REG_ACCESS r{0, 0, 0x100, 0};
    EXPECT_EQ(m->RegAccess(REGCMD_READ, &r), STATUS_UNSUPPORTED);
    EXPECT_EQ(m->FindBlock(0, 1), -1);
}

class AttachedModule : public ::testing::Test {
protected:
    void SetUp() override {
        board_ = sim_create(0xCAFE);
        module_ = EmptyModule();
        // The attach data carries the base object, the entry function through which the module
        // calls it, and the base's name.
        SIDE_ATTACH a{sim_base(board_), sim_entry(), "BASEMOD"};
        ASSERT_EQ(module_->Attach(a), STATUS_OK);
        // Attaching may itself call the base. Clearing the log here lets each test compare against
        // exact totals.
        sim_log_clear(board_);
    }
    // The fixture's members are destroyed after TearDown, so module_ is deleted when the board is
    // already gone. Deleting a module must therefore not call the base.
    void TearDown() override { sim_destroy(board_); }
    SimBoard *board_ = nullptr;
    ModulePtr module_;
};

TEST_F(AttachedModule, AttachTakesSerialAndNameFromTheBase) {
    EXPECT_EQ(module_->SerialNumber(), 0xCAFE);
    EXPECT_STREQ(module_->Name(), "BASEMOD");
    EXPECT_STREQ(module_->BaseName(), "BASEMOD");
}

TEST_F(AttachedModule, RegAccessReachesTheBase) {
    sim_set(board_, 2, 7, 0x55);
    // The second field selects the block, the third the register, and the last carries the value
    // in or out.
    REG_ACCESS r{0, 2, 7, 0};
    EXPECT_EQ(module_->RegAccess(REGCMD_READ, &r), STATUS_OK);
    EXPECT_EQ(r.value, 0x55u);
    REG_ACCESS w{0, 2, 8, 0x66};
    EXPECT_EQ(module_->RegAccess(REGCMD_WRITE, &w), STATUS_OK);
    EXPECT_EQ(sim_get(board_, 2, 8), 0x66u);
    EXPECT_EQ(module_->RegAccess(REGCMD_READ, nullptr), STATUS_BAD_ARG);
    // Only the good read and the good write are in the log: the null request is refused before the
    // base is called.
    EXPECT_EQ(sim_log_count(board_), 2u);
}

TEST_F(AttachedModule, FindBlockReadsUntilTheWantedId) {
    // Each block's identifier is read from its register 0x100, starting at block 0. A match in
    // block 3 costs four reads, and the total of four in the log rules out a second pass or other
    // accesses.
    sim_set_block_id(board_, 3, 0x77);
    EXPECT_EQ(module_->FindBlock(0, 0x77), 3);
    EXPECT_EQ(sim_count(board_, REGCMD_READ, 0, 0x100) + sim_count(board_, REGCMD_READ, 1, 0x100) +
                  sim_count(board_, REGCMD_READ, 2, 0x100) + sim_count(board_, REGCMD_READ, 3, 0x100),
              4u);
    EXPECT_EQ(sim_log_count(board_), 4u);
}

TEST_F(AttachedModule, FindBlockReadsAllSixteenBlocksWhenNoneMatches) {
    // Sixteen blocks are tried, one read each, before the search gives up.
    EXPECT_EQ(module_->FindBlock(0, 0x99), -1);
    EXPECT_EQ(sim_log_count(board_), 16u);
}

TEST_F(AttachedModule, FindBlockStopsAtTheFirstFailedRead) {
    // Block 0 is the first one tried. One log entry shows that a failed read ends the search
    // instead of moving on to block 1.
    sim_fail_read(board_, 0, 0x100);
    EXPECT_EQ(module_->FindBlock(0, 0x5D), -1);
    EXPECT_EQ(sim_log_count(board_), 1u);
}

TEST(Attach, TakesTheBaseSerialNumberOnlyWhenNoneIsKnown) {
    SimBoard *board = sim_create(0xCAFE);
    SIDE_ATTACH a{sim_base(board), sim_entry(), "B"};
    // Without ID data no serial number is known, so attaching takes over the board's 0xCAFE. The
    // second module has 0x77 from its identity record and keeps it when attached to the same
    // board.
    Made none = MakeAuto(nullptr);
    ASSERT_EQ(none.module->Attach(a), STATUS_OK);
    EXPECT_EQ(none.module->SerialNumber(), 0xCAFE);
    const std::vector<uint8_t> id = IdData().Terminator().Add(Identity(0x77, 1, 1)).Finish();
    Made known = MakeAuto(&id);
    ASSERT_EQ(known.module->Attach(a), STATUS_OK);
    EXPECT_EQ(known.module->SerialNumber(), 0x77);
    sim_destroy(board);
}

TEST(Attach, CutsAnOverlongBaseNameToItsField) {
    SimBoard *board = sim_create(1);
    ModulePtr m = EmptyModule();
    SIDE_ATTACH a;
    a.base = sim_base(board);
    a.entry = sim_entry();
    std::memset(a.baseName, 'N', sizeof a.baseName); // no NUL within the field
    ASSERT_EQ(m->Attach(a), STATUS_OK);
    // The copy keeps 31 characters and needs one more byte for the terminator. The module's own
    // name is taken from the base name, so it is cut in the same way.
    EXPECT_EQ(std::string(m->BaseName()), std::string(31, 'N'));
    EXPECT_EQ(std::string(m->Name()), std::string(31, 'N'));
    sim_destroy(board);
}

TEST(Attach, RefusesANullBaseObject) {
    ModulePtr m = EmptyModule();
    // A refused attach must leave the module as it was: the register access below still gets
    // STATUS_UNSUPPORTED, although a valid entry function was passed.
    SIDE_ATTACH a{nullptr, sim_entry(), "B"};
    EXPECT_EQ(m->Attach(a), STATUS_BAD_ARG);
    REG_ACCESS r{0, 0, 0, 0};
    EXPECT_EQ(m->RegAccess(REGCMD_READ, &r), STATUS_UNSUPPORTED);
}

TEST(ParamBlock, FromDefaults) {
    const SrvParamBlock b = BuildParamBlock(BaseEnvironment{}, AdcDescription{});
    // The plus signs below turn a member into a temporary value. EXPECT_EQ takes its arguments by
    // reference, which cannot bind to a misaligned member of a packed structure, and byte members
    // are then printed as numbers.
    EXPECT_STREQ(b.DlgName, "adcmivexsrvdlg");
    EXPECT_EQ(+b.Initialised, 0);
    EXPECT_EQ(+b.RefGen1, 60000000u);
    EXPECT_EQ(+b.RefGen2, 50000000u);
    EXPECT_EQ(+b.SysRefGen, 66666667u);
    EXPECT_EQ(+b.BaseExtClk, 30000000u);
    EXPECT_EQ(+b.RefPvs, 2500u);
    EXPECT_EQ(+b.Bits, 14);
    EXPECT_EQ(+b.CodeType, 0);
    EXPECT_EQ(+b.MinRate, 1000000u);
    EXPECT_EQ(+b.MaxRate, 400000000u);
    EXPECT_EQ(+b.InpRange, 500);
    EXPECT_EQ(+b.FifoSize, 65536u);
    EXPECT_EQ(+b.AdcCount, 2);
    EXPECT_EQ(+b.AdcRefGen0, 400000000u);
    EXPECT_EQ(+b.AdcRefGen1, 300000000u);
    EXPECT_EQ(+b.ExtClk, 100000000u);
    EXPECT_EQ(+b.Gain[0], 3.0);
    EXPECT_EQ(+b.Gain[1], -3.0);
    EXPECT_EQ(+b.Version, 16u);
    EXPECT_EQ(+b.SubType, 0u);
    // Ranges are described in millivolts but stored in volts, so 10.0 comes from 10000.
    EXPECT_EQ(+b.InpRanges[0], 10.0);
    EXPECT_EQ(+b.InpRanges[1], 2.0);
    EXPECT_EQ(+b.InpRanges[2], 0.5);
    EXPECT_EQ(+b.InpRanges[3], 0.1);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(+b.RangeCal[i], 10000);
        EXPECT_EQ(+b.BiasCal[i], 0);
    }
    // Every byte without a source is zero.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&b);
    for (size_t at : {65, 66, 67, 105, 106, 107, 108, 109, 110, 111, 112}) EXPECT_EQ(bytes[at], 0) << at;
    for (size_t at = 125; at < 149; ++at) EXPECT_EQ(bytes[at], 0) << at;
    for (size_t at = 165; at < 181; ++at) EXPECT_EQ(bytes[at], 0) << at;
    // The rest of the 64-byte name field must be zero too, as the block is later compared and
    // shared byte by byte.
    for (size_t at = std::strlen(b.DlgName); at < 64; ++at) EXPECT_EQ(bytes[at], 0) << at;
}

TEST(ParamBlock, CodeTypeFromEncoding) {
    const struct {
        uint32_t encoding;
        uint8_t codeType;
    } cases[] = {{0, 2}, {1, 0}, {2, 7}, {3, 3}, {5, 5}, {0x1FF, 0xFF}, {0x102, 2}};
    // Encodings 0, 1 and 2 are translated; others pass through cut to their low byte. The
    // comparison comes before the cut: 0x102 gives 2, whereas cutting first would make it encoding
    // 2 and give 7.
    for (const auto &c : cases) EXPECT_EQ(CodeTypeOf(c.encoding), c.codeType) << c.encoding;
}

TEST(ParamBlock, RangesAreUnsignedMillivolts) {
    AdcDescription d;
    // Read as a signed number this would be -1 and give -0.001 volts.
    d.ranges[0] = 0xFFFFFFFFu;
    const SrvParamBlock b = BuildParamBlock(BaseEnvironment{}, d);
    EXPECT_DOUBLE_EQ(+b.InpRanges[0], 4294967.295);
}

// Binding through a service whose shared block the system refuses.
class NoBlockService : public CService {
public:
    using CService::CService;
    // Doing nothing leaves the service without a view, which is what binding sees when the block
    // cannot be created.
    void OpenShared(const void *, uint32_t) override {}
};

TEST(Binding, FailsWhenTheSharedBlockCouldNotBeCreated) {
    ModulePtr m = EmptyModule();
    NoBlockService s(m.get());
    m->AppendService(&s);
    SIDE_SRVENTRY e{"X", 0, 9};
    // The name and number are already set when the missing block makes the binding fail, so a
    // failed call does not leave the service unchanged.
    EXPECT_EQ(m->BindServices(&e), STATUS_FAILED);
    EXPECT_STREQ(s.Name(), "X");
    EXPECT_EQ(s.Number(), 9);
}

TEST(Binding, FillsTheSharedBlockOnceAndRenamesAgain) {
    // A serial number of this run's own, so that no other test program shares the block.
    const uint32_t serial = std::random_device{}() & 0x7FFFFFFF;
    // Clearing the top bit also keeps the random serial from being 0xFFFFFFFF, the value that an
    // identity without a serial holds.
    const std::vector<uint8_t> id = IdData().Terminator().Add(Identity(serial, 1, 1)).Finish();
    // The default for bits is 14, so finding 12 in the shared block shows that the parameter got
    // there.
    Made made = MakeFromList(&id, {{"bits", "12"}});
    CmMivex *m = made.module.get();
    // With no adccnt given, the module makes one service itself, and binding works on that one.
    ASSERT_EQ(m->Services().size(), 1u);
    CService *s = m->Services()[0];
    SIDE_SRVENTRY e{"ADC0", 0xDEAD, 4};
    ASSERT_EQ(m->BindServices(&e), STATUS_OK);
    EXPECT_STREQ(s->Name(), "ADC0");
    EXPECT_EQ(s->Number(), 4);
    ASSERT_NE(s->View(), nullptr);
    // The shared block is a byte image for every process that maps it.
    const SrvParamBlock expected = BuildParamBlock(m->BaseEnv(), m->Description());
    const auto *image = static_cast<const uint8_t *>(s->View());
    const auto *built = reinterpret_cast<const uint8_t *>(&expected);
    EXPECT_EQ(std::vector<uint8_t>(image, image + kParamBlockSize),
              std::vector<uint8_t>(built, built + kParamBlockSize));
    EXPECT_EQ(static_cast<const SrvParamBlock *>(s->View())->Bits, 12);
    // The words behind the parameter block start at -1, not at zero.
    for (uint32_t i = 0; i < kSharedTailWords; ++i) EXPECT_EQ(s->TailWord(i), -1);
    EXPECT_EQ(s->DlgEntry(), &SIDE_propDlg);

    void *view = s->View();
    // This marks the block: if the second binding filled it again, 99 would turn back into 12.
    static_cast<SrvParamBlock *>(view)->Bits = 99;
    std::memset(e.name, 'Z', sizeof e.name - 1);
    e.name[sizeof e.name - 1] = '\0';
    e.number = 6;
    ASSERT_EQ(m->BindServices(&e), STATUS_OK);
    // The service keeps 15 characters of the new name. Name and number follow each binding, while
    // the view stays at the same address with its contents untouched.
    EXPECT_EQ(std::string(s->Name()), std::string(15, 'Z'));
    EXPECT_EQ(s->Number(), 6);
    EXPECT_EQ(s->View(), view);
    EXPECT_EQ(static_cast<const SrvParamBlock *>(view)->Bits, 99);
}

// A service whose command throws what its code names: what the boundary turns it into.
class ThrowingService : public CService {
public:
    enum : uint32_t { kBadAlloc = 0x20, kRuntimeError = 0x21, kInteger = 0x22 };
    explicit ThrowingService(CModule *owner) : CService(owner, Commands()) { SetNumber(0); }

private:
    static CommandTable Commands() {
        // All three codes share one handler, which picks the exception from the code it is given.
        static constexpr CommandHandler kThrow = static_cast<CommandHandler>(&ThrowingService::Throw);
        static constexpr auto kTable = JoinCommands(
            kBaseCommands,
            std::array<CMD_ENTRY, 3>{{{kBadAlloc, 0, kThrow}, {kRuntimeError, 0, kThrow}, {kInteger, 0, kThrow}}});
        return CommandTable(kTable);
    }
    MIVEX_STATUS Throw(CModule *, uint32_t *, uint32_t code, void *) {
        if (code == kBadAlloc) throw std::bad_alloc();
        if (code == kRuntimeError) throw std::runtime_error("a fault");
        // An int is not derived from std::exception, so only a handler that catches everything can
        // stop it.
        throw 7;
    }
};

struct ThrowCase {
    const char *name;
    uint32_t code;
    MIVEX_STATUS status;
};

class ExceptionAtTheBoundary : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(ExceptionAtTheBoundary, BecomesAStatus) {
    ModulePtr m = EmptyModule();
    ThrowingService s(m.get());
    m->AppendService(&s);
    // The command enters through SideEntry, as a caller outside would send it, because no
    // exception may leave that function. Lack of memory has its own status; the other two become
    // STATUS_FAILED.
    SIDE_CTRL ctrl{MIVEX_HANDLE(0, 0), 0, GetParam().code, nullptr};
    EXPECT_EQ(SideEntry(ObjectOf(m.get()), SIDECMD_SERVICE_CTRL, &ctrl), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Thrown, ExceptionAtTheBoundary,
                         ::testing::Values(ThrowCase{"BadAlloc", ThrowingService::kBadAlloc, STATUS_NO_MEMORY},
                                           ThrowCase{"RuntimeError", ThrowingService::kRuntimeError, STATUS_FAILED},
                                           ThrowCase{"Integer", ThrowingService::kInteger, STATUS_FAILED}),
                         RowName<ThrowCase>);

} // namespace
} // namespace mivex::test
