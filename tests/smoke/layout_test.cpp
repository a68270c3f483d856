/*
 * Calls a C function through the contract header and checks the names of known and unknown status
 * codes.
 */
#include <gtest/gtest.h>

#include "mivex/abi.h"

extern "C" int mivex_abi_c99_status_ok(void);

TEST(Contract, CompilesAsC99) { EXPECT_EQ(mivex_abi_c99_status_ok(), 1); }

TEST(Contract, StatusNames) {
    EXPECT_STREQ(mivex_status_name(STATUS_BAD_CHANNEL), "STATUS_BAD_CHANNEL");
    EXPECT_STREQ(mivex_status_name(0x12345678u), "STATUS_UNKNOWN");
}
