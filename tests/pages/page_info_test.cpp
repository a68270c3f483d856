// The generic page-info record: what it shows, what applying it writes, and which operations
// it reaches through the virtual table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adc/pages.h"
#include "adc_fixture.h"
#include "alloc_failure.h"
#include "board/mivex_srv.h"
#include "platform/dynlib.h"
#include "process.h"
#include "service/text.h"
#include "temp_folder.h"
#include "test_env.h"

namespace mivex::test {
namespace {

constexpr uint32_t kChanMaskReg = 16;
constexpr uint32_t kFormatReg = 18;

// Returns a record to the service that made it. The service must therefore outlive the record,
// which matters when a test replaces srv_.
struct PageDeleter {
    CAdcSrv *srv;
    void operator()(void *p) const { srv->FreePageInfo(p); }
};

// Records the overridable operations the record code reaches through the virtual table; the
// operations it must call in their generic form record themselves as misuse.
class SpySrv : public CAdcSrv {
public:
    using CAdcSrv::CAdcSrv;
    // Names of the calls in the order they arrive, some with their arguments. Tests compare the
    // whole list, so an extra, lost or reordered call fails them.
    std::vector<std::string> calls;

    MIVEX_STATUS GetMaster(CModule *, uint32_t *mode) override {
        calls.push_back("GetMaster");
        *mode = 2;
        return STATUS_OK;
    }
    MIVEX_STATUS GetCodeType(CModule *, uint32_t *codeType) override {
        calls.push_back("GetCodeType");
        *codeType = 5;
        return STATUS_OK;
    }
    // The two channels get different ranges so that the bias computed from them shows which
    // channel's range was used.
    MIVEX_STATUS GetInpRange(CModule *, double *range, uint32_t ch) override {
        calls.push_back("GetInpRange" + std::to_string(ch));
        *range = ch == 0 ? 0.5 : 2.0;
        return STATUS_OK;
    }
    // The count is wider than 16 bits on purpose: for counter 0, 0x12340 must appear in the record
    // as 0x2340.
    MIVEX_STATUS GetCnt(CModule *, uint32_t counter, AdcCounter *cnt) override {
        calls.push_back("GetCnt" + std::to_string(counter));
        *cnt = AdcCounter{1, 0x12340u + counter};
        return STATUS_OK;
    }
    MIVEX_STATUS SetCodeType(CModule *, uint32_t codeType) override {
        calls.push_back("SetCodeType" + std::to_string(codeType));
        return STATUS_OK;
    }
    // Logs the count as requested and then changes it through the pointer, so a test can see
    // whether the count that took effect is copied back into the record.
    MIVEX_STATUS SetCnt(CModule *, uint32_t counter, AdcCounter *cnt) override {
        calls.push_back("SetCnt" + std::to_string(counter) + ":" + std::to_string(cnt->enable) + "," +
                        std::to_string(cnt->count));
        cnt->count += 4; // rounded to whole FIFO words
        return STATUS_OK;
    }
    // From here on, each override runs the generic operation first and then logs the call, so
    // behaviour stays generic and only the list of calls gives the virtual call away.
    MIVEX_STATUS GetClkSource(CModule *m, uint32_t *v) override {
        return Misuse("GetClkSource", CAdcSrv::GetClkSource(m, v));
    }
    MIVEX_STATUS GetClkValue(CModule *m, uint32_t s, double *v) override {
        return Misuse("GetClkValue", CAdcSrv::GetClkValue(m, s, v));
    }
    MIVEX_STATUS GetRate(CModule *m, double *r, double c) override {
        return Misuse("GetRate", CAdcSrv::GetRate(m, r, c));
    }
    MIVEX_STATUS GetStartMode(CModule *m, void *r) override {
        return Misuse("GetStartMode", CAdcSrv::GetStartMode(m, r));
    }
    MIVEX_STATUS GetInpResist(CModule *m, uint32_t *v, uint32_t c) override {
        return Misuse("GetInpResist", CAdcSrv::GetInpResist(m, v, c));
    }
    MIVEX_STATUS GetDcCoupling(CModule *m, uint32_t *v, uint32_t c) override {
        return Misuse("GetDcCoupling", CAdcSrv::GetDcCoupling(m, v, c));
    }
    MIVEX_STATUS SetMaster(CModule *m, uint32_t v) override { return Misuse("SetMaster", CAdcSrv::SetMaster(m, v)); }
    MIVEX_STATUS SetClkSource(CModule *m, uint32_t v) override {
        return Misuse("SetClkSource", CAdcSrv::SetClkSource(m, v));
    }
    MIVEX_STATUS SetClkValue(CModule *m, uint32_t s, double *v) override {
        return Misuse("SetClkValue", CAdcSrv::SetClkValue(m, s, v));
    }
    MIVEX_STATUS SetRate(CModule *m, double *r, uint32_t s, double c) override {
        return Misuse("SetRate", CAdcSrv::SetRate(m, r, s, c));
    }
    MIVEX_STATUS SetBias(CModule *m, double *b, uint32_t c) override {
        return Misuse("SetBias", CAdcSrv::SetBias(m, b, c));
    }
    MIVEX_STATUS SetInpResist(CModule *m, uint32_t v, uint32_t c) override {
        return Misuse("SetInpResist", CAdcSrv::SetInpResist(m, v, c));
    }
    MIVEX_STATUS SetDcCoupling(CModule *m, uint32_t v, uint32_t c) override {
        return Misuse("SetDcCoupling", CAdcSrv::SetDcCoupling(m, v, c));
    }
    MIVEX_STATUS SetStartMode(CModule *m, void *r) override {
        return Misuse("SetStartMode", CAdcSrv::SetStartMode(m, r));
    }

private:
    // Passes the status through unchanged. The failure comes later, when the "virtual ..." entry
    // turns up in a list that a test expects not to contain it.
    MIVEX_STATUS Misuse(const char *name, MIVEX_STATUS s) {
        calls.push_back(std::string("virtual ") + name);
        return s;
    }
};

class PageInfoTest : public AdcFixture {
protected:
    std::unique_ptr<void, PageDeleter> Record(CAdcSrv &srv) {
        return std::unique_ptr<void, PageDeleter>(srv.GetPageInfo(module_.get()), PageDeleter{&srv});
    }
    static AdcPageInfo &Generic(const std::unique_ptr<void, PageDeleter> &p) {
        return *static_cast<AdcPageInfo *>(p.get());
    }

    // Replaces the fixture's service with a spy, binds it and runs Capture on it. Call this before
    // making a record, since the deleter of an earlier one would still point to the replaced
    // service.
    SpySrv &UseSpy() {
        auto spy = std::make_unique<SpySrv>(module_.get());
        // Taken before the move. The object itself stays where it is when ownership passes to
        // srv_, so the reference remains valid.
        SpySrv &s = *spy;
        srv_ = std::move(spy);
        Bind(*srv_);
        uint32_t result[2];
        EXPECT_EQ(Capture(*srv_, result), STATUS_OK);
        // Binding and capturing may leave calls and register accesses behind; both lists start
        // empty for the test.
        s.calls.clear();
        ClearLog();
        return s;
    }
};

TEST_F(PageInfoTest, FieldsComeFromTheBlockAndTheRegisters) {
    params_.FifoSize = 65536;
    params_.RefPvs = 2500;
    params_.BiasCode[0] = 192;
    // Puts the altered values straight into the block the service works on.
    std::memcpy(srv_->Params(), &params_, sizeof params_);
    SetReg(kAdc, kChanMaskReg, 0x00050003u);
    // One register feeds two fields: the low byte 0xB5 is the data format, and bits 8-11, here 1,
    // are the code type.
    SetReg(kAdc, kFormatReg, 0x1B5u);
    auto p = Record(*srv_);
    ASSERT_NE(p, nullptr);
    const AdcPageInfo &g = Generic(p);
    EXPECT_EQ(Val(g.size), ADC_PAGE_INFO_SIZE);
    EXPECT_STREQ(Val(g.title), "ADCTEST (CMODULE_0000)");
    EXPECT_EQ(Val(g.bits), 14);
    EXPECT_EQ(Val(g.codeType), 1) << "GetCodeType: register 18 bits 8-11";
    EXPECT_EQ(Val(g.fifoSize), 65536u);
    EXPECT_EQ(Val(g.adcCount), 2);
    // The register holds 0x00050003; the high half is not shown.
    EXPECT_EQ(Val(g.chanMask), 3u);
    EXPECT_EQ(Val(g.minRate), 1000u);
    EXPECT_EQ(Val(g.maxRate), 250000000u);
    EXPECT_EQ(Val(g.sysRefGen), 66000000u);
    EXPECT_EQ(Val(g.refGen1), 125000000u);
    EXPECT_EQ(Val(g.refGen2), 100000000u);
    EXPECT_EQ(Val(g.refPvs), 2500u);
    EXPECT_EQ(Val(g.dataFormat), 0xB5);
    EXPECT_DOUBLE_EQ(Val(g.inpRange[0]), 1.0);
    EXPECT_DOUBLE_EQ(Val(g.inpRange[1]), 1.0);
    EXPECT_EQ(Val(g.bias[0]), 0.0) << "the generic range query fails: bias left unwritten";
    // What extClock shows depends on the clock source in force: up to 2 it is 100 MHz whatever
    // clockValue says, above that it equals clockValue.
    if (g.clockSource <= 2) {
        EXPECT_DOUBLE_EQ(Val(g.extClock), 100000000.0);
    } else {
        EXPECT_DOUBLE_EQ(Val(g.extClock), Val(g.clockValue));
    }
    const uint8_t zeros[3] = {0, 0, 0};
    EXPECT_EQ(std::memcmp(g.reserved, zeros, sizeof zeros), 0);
}

TEST_F(PageInfoTest, OverridablePartsGoThroughTheVirtualTable) {
    SpySrv &spy = UseSpy();
    srv_->Params()->BiasCode[0] = 192;
    srv_->Params()->BiasCode[1] = 64;
    auto p = Record(*srv_);
    ASSERT_NE(p, nullptr);
    const AdcPageInfo &g = Generic(p);
    // The exact list also proves that the clock, rate, start, resistance and coupling queries were
    // not made virtually, as those would add "virtual" entries.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"GetMaster", "GetCodeType", "GetInpRange0", "GetInpRange1",
                                                   "GetCnt0", "GetCnt1", "GetCnt2"}));
    EXPECT_EQ(Val(g.master), 2u);
    EXPECT_EQ(Val(g.codeType), 5);
    // The bias is range * (code - 128) / 128, using the range the spy returned: 0.5 * 64 / 128 =
    // 0.25 for code 192, and 2.0 * -64 / 128 = -1.0 for code 64.
    EXPECT_DOUBLE_EQ(Val(g.bias[0]), 0.25);
    EXPECT_DOUBLE_EQ(Val(g.bias[1]), -1.0);
    EXPECT_DOUBLE_EQ(Val(g.inpRange[1]), 1.0) << "the range field is the nominal range, not the query's";
    EXPECT_EQ(Val(g.count[0]), 0x2340);
    EXPECT_EQ(Val(g.count[2]), 0x2342);
    EXPECT_EQ(Val(g.counterEnable[1]), 1);
}

TEST_F(PageInfoTest, ApplyWritesBackInOrderAndKeepsOtherBits) {
    SetReg(kAdc, kChanMaskReg, 0xABCD0000u);
    SetReg(kAdc, kFormatReg, 0x100u);
    auto p = Record(*srv_);
    ASSERT_NE(p, nullptr);
    AdcPageInfo &g = Generic(p);
    // Bits above the low 16 must not reach the register, whose own 0xABCD has to survive the
    // write.
    g.chanMask = 0x00050003u;
    g.dataFormat = 0x22;
    g.codeType = 2;
    g.extClock = 12345678.6;
    ClearLog();
    EXPECT_EQ(srv_->ApplyPageInfo(module_.get(), p.get()), STATUS_OK);
    const auto log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], (std::vector<uint32_t>{REGCMD_READ, kAdc, kChanMaskReg, 0xABCD0000u}));
    EXPECT_EQ(log[1], (std::vector<uint32_t>{REGCMD_WRITE, kAdc, kChanMaskReg, 0xABCD0003u}));
    // Starting from 0x100, the format replaces the low byte and gives 0x122, then the code type 2
    // replaces bits 8-11 and gives 0x222.
    EXPECT_EQ(Reg(kAdc, kFormatReg), 0x222u) << "format, then the code type over it";
    // Rounded to the nearest whole number, not cut off: 12345678.6 is stored as 12345679.
    EXPECT_EQ(Val(srv_->Params()->BaseExtClk), 12345679u);
}

TEST_F(PageInfoTest, ApplyReachesCodeTypeAndCountersVirtually) {
    SpySrv &spy = UseSpy();
    auto p = Record(*srv_);
    ASSERT_NE(p, nullptr);
    AdcPageInfo &g = Generic(p);
    g.codeType = 3;
    g.count[0] = 100;
    g.counterEnable[0] = 1;
    g.count[1] = 200;
    g.counterEnable[1] = 0;
    // The enable flag of counter 2 is not set here; the 1 expected in its SetCnt entry is the one
    // the spy's GetCnt put into the record.
    g.count[2] = 0xFFFE;
    // Drops the calls made while the record was built, leaving only those of ApplyPageInfo.
    spy.calls.clear();
    EXPECT_EQ(srv_->ApplyPageInfo(module_.get(), p.get()), STATUS_OK);
    // The generic bias asks the range of each channel virtually itself.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"SetCodeType3", "GetInpRange0", "GetInpRange1", "SetCnt0:1,100",
                                                   "SetCnt1:0,200", "SetCnt2:1,65534"}));
    EXPECT_EQ(Val(g.count[0]), 104) << "the count that took effect goes back";
    // The spy turns 65534 into 65538, which is 0x10002, and the field keeps the low 16 bits, 2.
    EXPECT_EQ(Val(g.count[2]), 2) << "16 bits of it";
}

TEST_F(PageInfoTest, NullArgumentsAreRefused) {
    EXPECT_EQ(srv_->ApplyPageInfo(module_.get(), nullptr), STATUS_BAD_ARG);
    EXPECT_EQ(srv_->GetPageInfo(nullptr), nullptr);
    // Has no result to check; it only has to return. BoardRecordAllocationFailureLeaksNothing
    // relies on this when it frees a null record.
    srv_->FreePageInfo(nullptr);
}

} // namespace
} // namespace mivex::test

namespace mivex::test {
namespace {

// Every allocation of the command in turn fails: each gives a status, none an exception.
TEST_F(PageInfoTest, EveryAllocationFailureOfThePagesCommandIsAStatus) {
    CopyText(srv_->Params()->DlgName, "adcmivexsrvdlg");
    SetEnv("MIVEX_PAGES_OUT", (MakeTempFolder("nomem") + "/sheet.txt").c_str());
    PropPagesArgs args{};
    ClearAllocationFailure();
    // A successful run comes first, because its number of allocations sets how many failure points
    // the loop has to try.
    ASSERT_EQ(RunPropertyPages(*srv_, module_.get(), &args), STATUS_OK);
    const uint32_t allocations = AllocationsSince();
    // The command leaves its library loaded and hands the handle to the caller, who has to unload
    // it.
    platform::UnloadLibrary(args.handle);
    ASSERT_GT(allocations, 0u);
    std::vector<MIVEX_STATUS> statuses;
    // Reserved up front so that storing a status allocates nothing between the runs.
    statuses.reserve(allocations);
    for (uint32_t n = 0; n < allocations; ++n) {
        PropPagesArgs failing{};
        FailAllocationsFrom(n);
        const MIVEX_STATUS s = RunPropertyPages(*srv_, module_.get(), &failing);
        // Switched off straight after the command, so that the test's own code does not run with
        // failing allocations.
        ClearAllocationFailure();
        statuses.push_back(s);
        if (s == STATUS_OK) platform::UnloadLibrary(failing.handle);
    }
    UnsetEnv("MIVEX_PAGES_OUT");
    // Compared only after the loop, when no failure is armed and the messages can allocate freely.
    // Every failure point must give the same status.
    for (uint32_t n = 0; n < allocations; ++n) EXPECT_EQ(statuses[n], STATUS_NO_MEMORY) << "allocation " << n;
}

TEST_F(PageInfoTest, BoardRecordAllocationFailureLeaksNothing) {
    CAdcMivexSrv board(module_.get());
    Bind(board, "ADCNOMEM");
    // With n = 1 the first allocation succeeds and the second fails. The caller sees only null, so
    // GetPageInfo itself has to release what it already holds.
    for (uint32_t n = 0; n < 2; ++n) {
        FailAllocationsFrom(n);
        void *record = board.GetPageInfo(module_.get());
        ClearAllocationFailure();
        EXPECT_EQ(record, nullptr) << "allocation " << n;
        board.FreePageInfo(record);
    }
}

} // namespace
} // namespace mivex::test
