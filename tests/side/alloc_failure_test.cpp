#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "fake_host.h"
#include "module_fixture.h"

namespace mivex::test {
namespace {

// Each init fails at its first allocation (the object) and at every later one in turn; every
// failure is STATUS_NO_MEMORY with nothing written through out, and the run after the last
// failing point succeeds.
class AllocationFailure : public ::testing::TestWithParam<bool> {
protected:
    MIVEX_STATUS Init(void **out) {
        if (GetParam()) return InitData(out, nullptr, list_.data(), static_cast<int32_t>(list_.size()));
        return InitAuto(out, nullptr, text_);
    }
    std::vector<SIDE_PARAM> list_ = MakeList({{"bits", "12"}});
    char text_[kIdentityTextSize];
};

TEST_P(AllocationFailure, EveryPointEndsInNoMemory) {
    ClearAllocationFailure();
    void *object = nullptr;
    ASSERT_NE(Init(&object), STATUS_NO_MEMORY);
    const uint32_t allocations = AllocationsSince();
    ASSERT_GT(allocations, 0u);
    SideEntry(object, SIDECMD_DELETE, nullptr);

    qvt_clear();
    for (uint32_t n = 0; n < allocations; ++n) {
        void *out = reinterpret_cast<void *>(0x1);
        FailAllocationsFrom(n);
        const MIVEX_STATUS s = Init(&out);
        ClearAllocationFailure();
        EXPECT_EQ(s, STATUS_NO_MEMORY) << "allocation " << n;
        EXPECT_EQ(out, reinterpret_cast<void *>(0x1)) << "allocation " << n;
        EXPECT_EQ(qvt_line_count(), n + 1);
        EXPECT_EQ(qvt_last_kind(), 8);
        EXPECT_STREQ(qvt_last_tag(), "WYNINI");
        EXPECT_STREQ(qvt_last_text(),
                     GetParam() ? "<SIDE_initData> No enough memory" : "<SIDE_initAuto> No enough memory");
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, AllocationFailure, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "InitData" : "InitAuto"; });

} // namespace
} // namespace mivex::test
