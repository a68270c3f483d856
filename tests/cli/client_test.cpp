// The C++ client's error style, before any driver is involved.
#include <gtest/gtest.h>

#include "mivex/client.hpp"

namespace {

using mivex::client::Status;

TEST(Client, StatusTextCarriesNameAndCode) {
    EXPECT_EQ(Status{STATUS_BAD_CHANNEL}.text(), "STATUS_BAD_CHANNEL (0xC0000A00)");
    EXPECT_EQ(Status{STATUS_OK}.text(), "STATUS_OK (0x00000000)");
    // A code without a known name still shows its number in eight hex digits, so no information is
    // lost.
    EXPECT_EQ(Status{0xC0001234u}.text(), "STATUS_UNKNOWN (0xC0001234)");
}

TEST(Client, ErrorsAreTheCodesWithBothTopBits) {
    EXPECT_TRUE(Status{STATUS_OK}.ok());
    // ok() is wider than a comparison with STATUS_OK: other codes without both top bits also count
    // as success.
    EXPECT_TRUE(Status{STATUS_SIDE_OK}.ok());
    EXPECT_TRUE(Status{STATUS_NOTE_NO_MASTER}.ok());
    EXPECT_FALSE(Status{STATUS_NOT_IN_MODE}.ok());
    EXPECT_FALSE(Status{STATUS_NO_MEMORY}.ok());
}

TEST(Client, LoadingAMissingLibraryNamesIt) {
    mivex::client::Library lib;
    std::string error;
    EXPECT_FALSE(lib.Open("no-such-driver-library", &error));
    EXPECT_FALSE(lib.loaded());
    // The caller gets the reason as text, with the name it passed in, and the library object stays
    // unloaded.
    EXPECT_NE(error.find("cannot load no-such-driver-library"), std::string::npos) << error;
}

TEST(Client, NoSubmoduleMeansBadArgument) {
    const mivex::client::Submodule none;
    // No driver is loaded, so the client itself has to answer; the failure arrives as a status
    // code, not as a crash or an exception.
    EXPECT_EQ(none.Side(SIDECMD_GET_INFO, nullptr).code, STATUS_BAD_ARG);
    const mivex::client::AdcService adc(none, 0);
    EXPECT_EQ(adc.SetRate(1e6).status.code, STATUS_BAD_ARG);
    EXPECT_EQ(adc.LoadSettings(std::string(300, 'x'), "ADC").code, STATUS_BAD_ARG);
}

} // namespace
