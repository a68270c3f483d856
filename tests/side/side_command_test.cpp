/*
 * Drives a module through the numbered commands of SideEntry and checks both the status and the
 * exact bytes each record gets back. The SideCommands fixture makes a module for each test and
 * passes its object pointer to every command sent through Entry. Services are listed and bound
 * through SIDE_SRVLIST records; once bound, a service is reached by its number. Buffers are filled
 * with 0xAA beforehand where a test must show which bytes stay untouched. The SideInit tests
 * create their modules themselves and cover creation and deletion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_print.h"
#include "module_fixture.h"
#include "service/service.h"
#include "sim_board.h"

namespace mivex::test {
namespace {

class SideCommands : public ::testing::Test {
protected:
    // The object pointer is taken after the move, from the module that module_ now owns, and is
    // valid only as long as that module lives. A failed assertion here keeps the test body from
    // running.
    void SetUp() override {
        Made made = MakeAuto(nullptr);
        ASSERT_NE(made.module, nullptr);
        module_ = std::move(made.module);
        object_ = ObjectOf(module_.get());
    }
    MIVEX_STATUS Entry(int32_t cmd, void *args) { return SideEntry(object_, cmd, args); }
    ModulePtr module_;
    void *object_ = nullptr;
};

TEST_F(SideCommands, CommandsWithoutHandlerAreRefused) {
    // Negative codes are included because a check of the upper bound alone would let them through.
    for (int32_t cmd : {-1, 9, 10, 19, 30, 46, 47, 48, INT32_MIN, INT32_MAX})
        EXPECT_EQ(Entry(cmd, nullptr), STATUS_BAD_SIDE_CMD) << cmd;
}

TEST_F(SideCommands, NoEffectCommands) {
    const struct {
        int32_t cmd;
        MIVEX_STATUS status;
    } cases[] = {{2, 0}, {3, 0}, {6, STATUS_SIDE_OK}, {12, 0}, {13, 0}, {16, 0}, {17, 0}};
    for (const auto &c : cases) {
        // Each command runs with and without an object, and with null arguments both times, so the
        // answer cannot depend on either. Command 6 alone answers STATUS_SIDE_OK.
        EXPECT_EQ(Entry(c.cmd, nullptr), c.status) << c.cmd;
        EXPECT_EQ(SideEntry(nullptr, c.cmd, nullptr), c.status) << c.cmd;
    }
}

TEST_F(SideCommands, NullObjectWhereOneIsNeeded) {
    // The record is present and zeroed, which leaves the null object as the reason for the
    // refusal.
    uint8_t args[64] = {};
    for (int32_t cmd : {0, 4, 7, 11, 14, 15, 18}) EXPECT_EQ(SideEntry(nullptr, cmd, args), STATUS_BAD_ARG) << cmd;
    // Deleting a null object succeeds, unlike the commands above.
    EXPECT_EQ(SideEntry(nullptr, SIDECMD_DELETE, nullptr), STATUS_OK);
}

TEST_F(SideCommands, NullRecordsWhereNeeded) {
    for (int32_t cmd : {0, 4, 5, 7, 8, 11, 14, 15, 18}) EXPECT_EQ(Entry(cmd, nullptr), STATUS_BAD_ARG) << cmd;
    SIDE_INFO_ARGS info{nullptr};
    EXPECT_EQ(Entry(SIDECMD_GET_INFO, &info), STATUS_BAD_ARG);
    SIDE_STRING_ARGS str{0, nullptr};
    EXPECT_EQ(Entry(SIDECMD_CHECK_STRING, &str), STATUS_BAD_ARG);
    SIDE_COUNT count{0, 5, nullptr};
    EXPECT_EQ(Entry(SIDECMD_GET_COUNT, &count), STATUS_BAD_ARG);
    SIDE_VERSION_ARGS ver{nullptr};
    EXPECT_EQ(Entry(SIDECMD_GET_VERSION, &ver), STATUS_BAD_ARG);
    SIDE_SRVLIST list{1, 0, nullptr};
    EXPECT_EQ(Entry(SIDECMD_GET_SERVICES, &list), STATUS_BAD_ARG);
    // The count is written before the missing entry array is refused, so a caller learns it even
    // from a failed call.
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(Entry(SIDECMD_SET_SERVICES, &list), STATUS_BAD_ARG);
}

TEST_F(SideCommands, InfoNeedsItsDeclaredSize) {
    uint8_t buffer[300];
    std::memset(buffer, 0xAA, sizeof buffer);
    SIDE_INFO *info = reinterpret_cast<SIDE_INFO *>(buffer);
    SIDE_INFO_ARGS args{info};
    // One byte short of the 280 the record needs. The loop starts at 4 to step over the size field
    // itself and proves that a refusal writes nothing else.
    info->size = 279;
    EXPECT_EQ(Entry(SIDECMD_GET_INFO, &args), STATUS_BUF_TOO_SMALL);
    for (size_t i = 4; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xAA) << i;

    info->size = 280;
    EXPECT_EQ(Entry(SIDECMD_GET_INFO, &args), STATUS_OK);
    EXPECT_EQ(info->reserved, 0xAAAAAAAAu);
    EXPECT_EQ(info->type, 0xFFFFu);
    EXPECT_STREQ(info->model, "WYNMivex");
    // The model text starts at offset 12 and takes 9 bytes with its NUL, so bytes 21 to 159 must
    // be cleared. The two version words follow at 160 and 164, and zeros run from 168 to 279.
    // Beyond the declared size the 0xAA fill must survive.
    for (size_t i = 12 + 9; i < 160; ++i) EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(info->version0, 0x00010000u);
    EXPECT_EQ(info->version1, 0u);
    for (size_t i = 168; i < 280; ++i) EXPECT_EQ(buffer[i], 0) << i;
    for (size_t i = 280; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAA) << i;
}

TEST_F(SideCommands, CheckString) {
    SIDE_STRING_ARGS full{0, "x"}, empty{0, ""};
    EXPECT_EQ(Entry(SIDECMD_CHECK_STRING, &full), STATUS_SIDE_OK);
    EXPECT_EQ(Entry(SIDECMD_CHECK_STRING, &empty), STATUS_EMPTY_STRING);
}

TEST_F(SideCommands, CountIsZero) {
    uint32_t count = 77;
    SIDE_COUNT args{0, 0, &count};
    EXPECT_EQ(Entry(SIDECMD_GET_COUNT, &args), STATUS_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(SideCommands, VersionWritesOnlyItsTwoWords) {
    SIDE_VERSION v;
    std::memset(&v, 0xAA, sizeof v);
    SIDE_VERSION_ARGS args{&v};
    EXPECT_EQ(Entry(SIDECMD_GET_VERSION, &args), STATUS_OK);
    EXPECT_EQ(v.reserved[0], 0xAAAAAAAAu);
    EXPECT_EQ(v.reserved[2], 0xAAAAAAAAu);
    EXPECT_EQ(v.version0, 0x00010000u);
    EXPECT_EQ(v.version1, 0u);
}

TEST_F(SideCommands, ServiceListReportsTheCountEvenWhenTooSmall) {
    SIDE_SRVENTRY entries[2];
    std::memset(entries, 0xAA, sizeof entries);
    // With capacity 0 the count of 99 is replaced by the real 1, and the entries stay untouched.
    SIDE_SRVLIST list{0, 99, entries};
    EXPECT_EQ(Entry(SIDECMD_GET_SERVICES, &list), STATUS_BUF_TOO_SMALL);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(entries[0].number, 0xAAAAAAAAu);
    // The count is now 1 while the capacity is still 0, so binding is refused too and the service
    // keeps its unbound number, -1.
    EXPECT_EQ(Entry(SIDECMD_SET_SERVICES, &list), STATUS_BUF_TOO_SMALL);
    EXPECT_EQ(module_->Services()[0]->Number(), -1);

    list.capacity = 2;
    EXPECT_EQ(Entry(SIDECMD_GET_SERVICES, &list), STATUS_OK);
    EXPECT_STREQ(entries[0].name, "ADCMIVEX");
    EXPECT_EQ(entries[0].attributes, module_->Services()[0]->Attributes());
    // The unbound number -1 appears as 0xFFFFFFFF in the unsigned field. The second entry lies
    // beyond the count and keeps its fill, although the capacity would allow writing it.
    EXPECT_EQ(entries[0].number, 0xFFFFFFFFu);
    EXPECT_EQ(entries[1].number, 0xAAAAAAAAu);
}

TEST_F(SideCommands, BindThenListAndRoute) {
    // Binding replaces both the name and the number; from here on the service answers to 2.
    SIDE_SRVENTRY entry{"MYADC", 0, 2};
    SIDE_SRVLIST list{1, 0, &entry};
    ASSERT_EQ(Entry(SIDECMD_SET_SERVICES, &list), STATUS_OK);
    SIDE_SRVENTRY out{};
    SIDE_SRVLIST get{1, 0, &out};
    ASSERT_EQ(Entry(SIDECMD_GET_SERVICES, &get), STATUS_OK);
    EXPECT_STREQ(out.name, "MYADC");
    EXPECT_EQ(out.number, 2u);

    // No handler fills the reply pair: code and argument come back as they were.
    uint32_t words[2] = {7, 7};
    SIDE_CTRL ctrl{MIVEX_HANDLE(2, 2), 0, SRVCMD_RELEASE, words};
    EXPECT_EQ(Entry(SIDECMD_SERVICE_CTRL, &ctrl), STATUS_OK);
    EXPECT_EQ(ctrl.code, static_cast<uint32_t>(SRVCMD_RELEASE));
    EXPECT_EQ(ctrl.arg, words);

    SIDE_CTRL unknown{MIVEX_HANDLE(2, 0), 0, 0x7FFFFFFF, nullptr};
    EXPECT_EQ(Entry(SIDECMD_SERVICE_CTRL, &unknown), STATUS_UNSUPPORTED);
    // No service is bound to 3, so even a known command code is unsupported; the record before it
    // has the right number but an unknown code.
    SIDE_CTRL nobody{MIVEX_HANDLE(3, 0), 0, SRVCMD_CAPTURE, words};
    EXPECT_EQ(Entry(SIDECMD_SERVICE_CTRL, &nobody), STATUS_UNSUPPORTED);

    SIDE_HASCMD has{2, 0, SRVCMD_FREE};
    EXPECT_EQ(Entry(SIDECMD_HAS_SERVICE_CMD, &has), STATUS_OK);
    has.code = 0x7FFFFFFF;
    EXPECT_EQ(Entry(SIDECMD_HAS_SERVICE_CMD, &has), STATUS_UNSUPPORTED);
    SIDE_HASCMD none{9, 0, SRVCMD_FREE};
    EXPECT_EQ(Entry(SIDECMD_HAS_SERVICE_CMD, &none), STATUS_UNSUPPORTED);
}

TEST_F(SideCommands, PropDlgPassesTheAccessOnAndAlwaysSucceeds) {
    SimBoard *board = sim_create(3);
    REG_ACCESS r{0, 1, 5, 0x42};
    // No board is attached yet: the call still reports success, and the log count of 0 shows that
    // no access took place.
    EXPECT_EQ(SIDE_propDlg(REGCMD_WRITE, object_, &r), STATUS_OK);
    EXPECT_EQ(sim_log_count(board), 0u);
    SIDE_ATTACH a{sim_base(board), sim_entry(), "B"};
    ASSERT_EQ(Entry(SIDECMD_ATTACH, &a), STATUS_OK);
    EXPECT_EQ(SIDE_propDlg(REGCMD_WRITE, object_, &r), STATUS_OK);
    EXPECT_EQ(sim_get(board, 1, 5), 0x42u);
    // From here the board's accesses fail, yet the status stays STATUS_OK. Callers therefore
    // cannot learn from it whether the register was written.
    sim_fail_from(board, 0);
    EXPECT_EQ(SIDE_propDlg(REGCMD_WRITE, object_, &r), STATUS_OK);
    EXPECT_EQ(SIDE_propDlg(REGCMD_WRITE, nullptr, &r), STATUS_OK);
    EXPECT_EQ(SIDE_propDlg(REGCMD_WRITE, object_, nullptr), STATUS_OK);
    sim_destroy(board);
}

TEST(SideInit, NullOutOrListIsRefused) {
    EXPECT_EQ(InitAuto(nullptr, nullptr, nullptr), STATUS_BAD_ARG);
    EXPECT_EQ(InitData(nullptr, nullptr, nullptr, 0), STATUS_BAD_ARG);
    void *object = nullptr;
    EXPECT_EQ(InitData(&object, nullptr, nullptr, 3), STATUS_BAD_ARG);
    EXPECT_EQ(object, nullptr);
    // A negative count is taken as an empty list, so the null pointer is accepted, while a count
    // of 3 was refused above. Success is 0xFFFF here. No ModulePtr owns the new object, so the
    // test deletes it by command.
    EXPECT_EQ(InitData(&object, nullptr, nullptr, -3), 0xFFFFu);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(SideEntry(object, SIDECMD_DELETE, nullptr), STATUS_OK);
}

TEST(SideInit, DeletingASubmoduleWithoutService) {
    // An "adccnt" of 0 makes a module with no service, so null entries and capacity 0 are enough
    // for both list commands.
    Made made = MakeFromList(nullptr, {{"adccnt", "0"}});
    ASSERT_NE(made.module, nullptr);
    SIDE_SRVLIST list{0, 5, nullptr};
    EXPECT_EQ(SideEntry(ObjectOf(made.module.get()), SIDECMD_GET_SERVICES, &list), STATUS_OK);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(SideEntry(ObjectOf(made.module.get()), SIDECMD_SET_SERVICES, &list), STATUS_OK);
    // release() gives up ownership before the delete command frees the module; otherwise made
    // would free it a second time.
    EXPECT_EQ(SideEntry(ObjectOf(made.module.release()), SIDECMD_DELETE, nullptr), STATUS_OK);
}

struct NameCase {
    const char *name;
    size_t length; // characters copied into the 16-byte field, without a terminator
    MIVEX_STATUS status;
};

class ServiceNames : public SideCommands, public ::testing::WithParamInterface<NameCase> {};

// A name that fills the whole field would be cut to 15 characters and meet the other names that
// share them, so binding refuses it and leaves the service as it was.
TEST_P(ServiceNames, ANameWithoutRoomForItsTerminatorIsRefused) {
    SIDE_SRVENTRY entry{};
    // The entry starts zeroed, so 15 characters leave a NUL in the last byte and 16 leave none.
    std::memcpy(entry.name, "ABCDEFGHIJKLMNOP", GetParam().length);
    entry.number = 3;
    SIDE_SRVLIST list{1, 0, &entry};
    EXPECT_EQ(Entry(SIDECMD_SET_SERVICES, &list), GetParam().status);
    const CService *s = module_->Services()[0];
    if (GetParam().status == STATUS_OK) {
        EXPECT_EQ(std::string(s->Name()), std::string("ABCDEFGHIJKLMNOP", GetParam().length));
        EXPECT_EQ(s->Number(), 3);
    } else {
        // Name, number and view must all be as before, so binding has to check the name before it
        // changes anything.
        EXPECT_STREQ(s->Name(), "ADCMIVEX");
        EXPECT_EQ(s->Number(), -1);
        EXPECT_EQ(s->View(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Binding, ServiceNames,
                         ::testing::Values(NameCase{"FifteenCharacters", 15, STATUS_OK},
                                           NameCase{"SixteenCharacters", 16, STATUS_BAD_ARG}),
                         RowName<NameCase>);

} // namespace
} // namespace mivex::test
