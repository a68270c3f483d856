// The driver as a host sees it: loaded by path, reached only through its four exports and the
// records of the contract, attached to the simulated base module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_loader.h"
#include "mivex/abi.h"
#include "sim_board.h"

namespace mivex::test {
namespace {

// The driver's exports as typed pointers, null until LoadDriver fills them.
struct Driver {
    SIDE_INITDATA_FN initData = nullptr;
    SIDE_INITAUTO_FN initAuto = nullptr;
    MIVEX_PROPDLG propDlg = nullptr;
    SIDE_ENTRY_FN entry = nullptr;
};

// The pointer's bytes are copied because C++ does not guarantee a cast from a data pointer to a
// function pointer; the assertion makes sure that none are lost.
template <typename Fn>
Fn Export(const char *name) {
    void *p = DriverSymbol(name);
    Fn fn;
    static_assert(sizeof fn == sizeof p, "function and data pointers differ");
    std::memcpy(&fn, &p, sizeof fn);
    return fn;
}

// False when the library or one of its four exports could not be found.
bool LoadDriver(Driver *d) {
    if (!LoadDriverLibrary()) return false;
    d->initData = Export<SIDE_INITDATA_FN>("SIDE_initData");
    d->initAuto = Export<SIDE_INITAUTO_FN>("SIDE_initAuto");
    d->propDlg = Export<MIVEX_PROPDLG>("SIDE_propDlg");
    d->entry = Export<SIDE_ENTRY_FN>("SIDE_entry");
    return d->initData != nullptr && d->initAuto != nullptr && d->propDlg != nullptr && d->entry != nullptr;
}

// The library is loaded once for the suite, while each test gets its own simulated board and
// starts without an object. TearDown deletes the object before the board, because an attached
// object keeps a pointer to the board's base module.
class Abi : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loaded_ = LoadDriver(&driver_); }
    void SetUp() override {
        ASSERT_TRUE(loaded_) << "the driver library next to the test program";
        board_ = sim_create(0x1234);
    }
    void TearDown() override {
        if (object_ != nullptr) {
            EXPECT_EQ(driver_.entry(object_, nullptr, SIDECMD_DELETE, nullptr), STATUS_OK);
        }
        sim_destroy(board_);
    }
    MIVEX_STATUS Entry(int32_t cmd, void *args) { return driver_.entry(object_, nullptr, cmd, args); }
    // With null ID data the type stays at its "not found" value, so success shows as 0xFFFF and
    // not as a status code.
    void MakeAuto() { ASSERT_EQ(driver_.initAuto(&object_, nullptr, nullptr, 0), 0xFFFFu); }
    void Attach() {
        SIDE_ATTACH a{sim_base(board_), sim_entry(), "BASE0"};
        ASSERT_EQ(Entry(SIDECMD_ATTACH, &a), STATUS_OK);
    }
    // One entry is enough, as an object made by MakeAuto has a single service. The number given
    // here is the one that handles must carry afterwards.
    void Bind(uint32_t number) {
        SIDE_SRVENTRY e{"ADCMIVEX", 0, number};
        SIDE_SRVLIST list{1, 0, &e};
        ASSERT_EQ(Entry(SIDECMD_SET_SERVICES, &list), STATUS_OK);
    }
    // Each record is zeroed and at most one byte less than the field is copied, so key and value
    // stay terminated even when cut.
    static std::vector<SIDE_PARAM> List(std::initializer_list<std::pair<const char *, const char *>> items) {
        std::vector<SIDE_PARAM> v;
        for (const auto &i : items) {
            SIDE_PARAM p;
            std::memset(&p, 0, sizeof p);
            std::strncpy(p.key, i.first, sizeof p.key - 1);
            std::strncpy(p.value, i.second, sizeof p.value - 1);
            v.push_back(p);
        }
        return v;
    }

    static Driver driver_;
    static bool loaded_;
    SimBoard *board_ = nullptr;
    void *object_ = nullptr;
};

Driver Abi::driver_;
bool Abi::loaded_ = false;

TEST_F(Abi, AutoInitWithoutIdData) {
    char text[128];
    // The filler shows that the driver writes the terminator itself; the odd last argument below
    // must make no difference.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(driver_.initAuto(&object_, nullptr, text, 0xDEADBEEF), 0xFFFFu);
    ASSERT_NE(object_, nullptr);
    EXPECT_STREQ(text, "type=0xFFFF\nversion=0xFF\npid=0xFFFFFFFF\n");
}

TEST_F(Abi, SideCommandsOutOfTheTable) {
    MakeAuto();
    // These are refused in three ways: -1, 47 and 48 lie outside the table, 19 and 46 have no
    // handler, and 9 and 10 have a handler that returns this status.
    for (int32_t cmd : {-1, 9, 10, 19, 46, 47, 48}) EXPECT_EQ(Entry(cmd, nullptr), STATUS_BAD_SIDE_CMD) << cmd;
    EXPECT_EQ(driver_.entry(nullptr, nullptr, SIDECMD_DELETE, nullptr), STATUS_OK);
    // The missing object is refused before the handler runs, so the null args are not what is
    // tested here.
    EXPECT_EQ(driver_.entry(nullptr, nullptr, SIDECMD_GET_INFO, nullptr), STATUS_BAD_ARG);
}

TEST_F(Abi, InfoRecordBounds) {
    MakeAuto();
    // The 8 extra bytes are guards behind a record of minimum size.
    uint8_t buffer[SIDE_INFO_MIN_SIZE + 8];
    std::memset(buffer, 0xEE, sizeof buffer);
    SIDE_INFO *info = reinterpret_cast<SIDE_INFO *>(buffer);
    SIDE_INFO_ARGS args{info};
    // One byte too short: the call must fail before clearing anything, and byte 8 is the sample
    // for that.
    info->size = SIDE_INFO_MIN_SIZE - 1;
    EXPECT_EQ(Entry(SIDECMD_GET_INFO, &args), STATUS_BUF_TOO_SMALL);
    EXPECT_EQ(buffer[8], 0xEE);
    info->size = SIDE_INFO_MIN_SIZE;
    ASSERT_EQ(Entry(SIDECMD_GET_INFO, &args), STATUS_OK);
    EXPECT_EQ(info->type, 0xFFFFu);
    EXPECT_STREQ(info->model, "WYNMivex");
    EXPECT_EQ(info->version0, 0x00010000u);
    // A clear or copy running past the stated size would show in the guard bytes.
    for (size_t i = SIDE_INFO_MIN_SIZE; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
}

TEST_F(Abi, ServiceListAndBinding) {
    MakeAuto();
    SIDE_SRVENTRY entries[2];
    std::memset(entries, 0, sizeof entries);
    // Capacity 0 makes the first call fail, yet the count of 1 must still be reported.
    SIDE_SRVLIST list{0, 0, entries};
    EXPECT_EQ(Entry(SIDECMD_GET_SERVICES, &list), STATUS_BUF_TOO_SMALL);
    EXPECT_EQ(list.count, 1u);
    list.capacity = 2;
    ASSERT_EQ(Entry(SIDECMD_GET_SERVICES, &list), STATUS_OK);
    EXPECT_STREQ(entries[0].name, "ADCMIVEX");
    // Before binding, the service reports number -1, seen here as an unsigned value.
    EXPECT_EQ(entries[0].number, 0xFFFFFFFFu);

    Attach();
    Bind(5);
    ASSERT_EQ(Entry(SIDECMD_GET_SERVICES, &list), STATUS_OK);
    // The list now returns the number given at binding, so listing and routing share the same
    // state.
    EXPECT_EQ(entries[0].number, 5u);

    SIDE_HASCMD has{5, 0, SRVCMD_CAPTURE};
    EXPECT_EQ(Entry(SIDECMD_HAS_SERVICE_CMD, &has), STATUS_OK);
    // The command is one the service has; only the number 6, which no service holds, makes this
    // fail.
    SIDE_HASCMD other{6, 0, SRVCMD_CAPTURE};
    EXPECT_EQ(Entry(SIDECMD_HAS_SERVICE_CMD, &other), STATUS_UNSUPPORTED);

    SIDE_CTRL release{MIVEX_HANDLE(5, 2), 0, SRVCMD_RELEASE, nullptr};
    EXPECT_EQ(Entry(SIDECMD_SERVICE_CTRL, &release), STATUS_OK);
    // This reaches service 5, which does not know the code. The next request finds no service of
    // number 6, so the same status comes from the module instead.
    SIDE_CTRL unknown{MIVEX_HANDLE(5, 0), 0, 0x7FFFFFFF, nullptr};
    EXPECT_EQ(Entry(SIDECMD_SERVICE_CTRL, &unknown), STATUS_UNSUPPORTED);
    SIDE_CTRL nobody{MIVEX_HANDLE(6, 0), 0, SRVCMD_RELEASE, nullptr};
    EXPECT_EQ(Entry(SIDECMD_SERVICE_CTRL, &nobody), STATUS_UNSUPPORTED);
}

TEST_F(Abi, TheServiceIsTheBoardsAndKeepsTheCaptureModeRule) {
    MakeAuto();
    Attach();
    Bind(1);
    uint32_t captured[2] = {0, 0};
    SIDE_CTRL capture{MIVEX_HANDLE(1, 0), 0, SRVCMD_CAPTURE, captured};
    ASSERT_EQ(Entry(SIDECMD_SERVICE_CTRL, &capture), STATUS_OK);
    EXPECT_EQ(captured[0], 1u);
    // Starts at a value other than the expected 0, so the check proves that the command wrote it.
    uint32_t inv = 7;
    SIDE_CTRL get{MIVEX_HANDLE(1, 2), 0, ADC_GET_CLKINV, &inv};
    EXPECT_EQ(Entry(SIDECMD_SERVICE_CTRL, &get), STATUS_OK);
    EXPECT_EQ(inv, 0u);
    uint32_t on = 1;
    SIDE_CTRL set{MIVEX_HANDLE(1, 2), 0, ADC_SET_CLKINV, &on};
    // Clearing the log just before the call makes the count of 0 below mean that the refused set
    // touched no register.
    sim_log_clear(board_);
    EXPECT_EQ(Entry(SIDECMD_SERVICE_CTRL, &set), STATUS_NOT_IN_MODE);
    EXPECT_EQ(sim_log_count(board_), 0u);
}

// The export returns STATUS_OK in every case, so the board's log and register contents are what
// tell whether an access got through.
TEST_F(Abi, PropDlgReachesTheBaseOnlyAfterAttach) {
    MakeAuto();
    REG_ACCESS w{0, 2, 9, 0x5A};
    EXPECT_EQ(driver_.propDlg(REGCMD_WRITE, object_, &w), STATUS_OK);
    EXPECT_EQ(sim_log_count(board_), 0u);
    Attach();
    EXPECT_EQ(driver_.propDlg(REGCMD_WRITE, object_, &w), STATUS_OK);
    EXPECT_EQ(sim_get(board_, 2, 9), 0x5Au);
    // From here the simulated accesses fail, and the export must still hide that from its caller.
    sim_fail_from(board_, 0);
    EXPECT_EQ(driver_.propDlg(REGCMD_WRITE, object_, &w), STATUS_OK);
}

TEST_F(Abi, ListInitChecksTheSerialNumber) {
    // Section 1: a record carrying the total length, a terminator; section 2: an identity record.
    std::vector<uint8_t> id = {0x01, 0x00, 0x02, 0x00, 0, 0, 0x00, 0x00};
    // Only 14 of the 18 bytes are listed and the rest are zero. The bytes 0x34, 0x12, 0, 0 are the
    // serial 0x1234 in little-endian order.
    const uint8_t identity[18] = {0x80, 0x00, 14, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0x22, 0x01, 0x07};
    id.insert(id.end(), identity, identity + sizeof identity);
    // The total is 8 + 18 = 26, which fits in the low byte of the u16 at offset 4; the high byte
    // is already 0.
    id[4] = static_cast<uint8_t>(id.size());

    // One above the record's 0x1234, so creation must fail and leave the out pointer null.
    const std::vector<SIDE_PARAM> mismatch = List({{"PID", "0x1235"}});
    void *out = nullptr;
    EXPECT_EQ(driver_.initData(&out, id.data(), mismatch.data(), 1), STATUS_FAILED);
    EXPECT_EQ(out, nullptr);

    // 4660 is 0x1234 in decimal, and the key is lower case this time, so number base and letter
    // case must not matter. The second entry replaces the type from the ID data, both in the
    // returned value and in the info record.
    const std::vector<SIDE_PARAM> match = List({{"pid", "4660"}, {"wyn", "0x99"}});
    ASSERT_EQ(driver_.initData(&object_, id.data(), match.data(), 2), 0x99u);
    Attach();
    uint8_t info[SIDE_INFO_MIN_SIZE];
    reinterpret_cast<SIDE_INFO *>(info)->size = sizeof info;
    SIDE_INFO_ARGS args{reinterpret_cast<SIDE_INFO *>(info)};
    ASSERT_EQ(Entry(SIDECMD_GET_INFO, &args), STATUS_OK);
    EXPECT_EQ(reinterpret_cast<SIDE_INFO *>(info)->type, 0x99u);
}

TEST_F(Abi, NoAdcMeansNoService) {
    const std::vector<SIDE_PARAM> list = List({{"adccnt", "0x0"}});
    ASSERT_EQ(driver_.initData(&object_, nullptr, list.data(), 1), 0xFFFFu);
    // The count starts at 7 to show that it is overwritten with 0. A null array with capacity 0 is
    // valid for both list commands here.
    SIDE_SRVLIST srv{0, 7, nullptr};
    EXPECT_EQ(Entry(SIDECMD_GET_SERVICES, &srv), STATUS_OK);
    EXPECT_EQ(srv.count, 0u);
    EXPECT_EQ(Entry(SIDECMD_SET_SERVICES, &srv), STATUS_OK);
}

TEST_F(Abi, NullRecordsAreRefused) {
    MakeAuto();
    // These are the commands whose handlers need an argument record; an object exists, so the
    // refusal comes from the handlers' own checks.
    for (int32_t cmd : {0, 4, 5, 7, 8, 11, 14, 15, 18}) EXPECT_EQ(Entry(cmd, nullptr), STATUS_BAD_ARG) << cmd;
    EXPECT_EQ(driver_.initAuto(nullptr, nullptr, nullptr, 0), STATUS_BAD_ARG);
}

} // namespace
} // namespace mivex::test
