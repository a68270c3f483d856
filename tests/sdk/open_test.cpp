// The one-call open of the client on the simulator, and the settings paths it makes absolute.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "case_print.h"
#include "mivex/client.hpp"
#include "sdk_paths.h"

namespace {

TEST(Open, DefaultsGiveACapturedServiceOnTheSimulator) {
    const sdk_test::ScratchFolder elsewhere("mivex-sdk-open");
    const mivex::Device d = mivex::Open(mivex::OpenOptions{});
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d.error(), "");
    const char *expected[] = {"load driver ",
                              "open base module mivexsim",
                              "create (SIDE_initAuto)",
                              "attach (side command 0)",
                              "list services (side command 15)",
                              "bind (side command 14)",
                              "find the ADC service",
                              "capture (service command 1)"};
    ASSERT_EQ(d.steps().size(), std::size(expected));
    for (size_t i = 0; i < d.steps().size(); ++i) {
        EXPECT_EQ(d.steps()[i].what.rfind(expected[i], 0), 0u) << d.steps()[i].what;
        EXPECT_TRUE(d.steps()[i].ok) << d.steps()[i].what;
    }
    EXPECT_EQ(d.capture().captured, 1u);
    ASSERT_EQ(d.services().size(), 1u);
    EXPECT_STREQ(d.services()[0].name, "ADCMIVEX");
    const mivex::client::Result<double> rate = d.adc().SetRate(1e6);
    EXPECT_TRUE(rate.ok()) << rate.status.text();
}

TEST(Open, ParameterListCreatesWithInitData) {
    mivex::OpenOptions o;
    o.params = {{"subtype", "2"}};
    o.SetBase("mivexsim:serial=0x4242,name=PARAMS");
    const mivex::Device d = mivex::Open(o);
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d.steps()[2].what, "create (SIDE_initData)");
    EXPECT_EQ(d.base().name(), "PARAMS");
}

struct FailureCase {
    const char *name;
    const char *driver;
    const char *base;
    const char *baseOptions;
    size_t failedStep; // index of the step that fails and ends the ceremony
    const char *error; // the start of error()
};

class OpenFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenFailures, StopAtTheFailedStepAndSayWhy) {
    const FailureCase &c = GetParam();
    mivex::OpenOptions o;
    o.driver = c.driver;
    o.base = c.base;
    o.baseOptions = c.baseOptions;
    const mivex::Device d = mivex::Open(o);
    EXPECT_FALSE(d.ok());
    ASSERT_EQ(d.steps().size(), c.failedStep + 1);
    EXPECT_FALSE(d.steps().back().ok);
    EXPECT_EQ(d.error().rfind(c.error, 0), 0u) << d.error();
    if (!d.submodule().created()) {
        EXPECT_EQ(d.adc().Rate().status.code, STATUS_BAD_ARG);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailures,
    ::testing::Values(FailureCase{"NoDriver", "no-such-driver-library", "mivexsim", "", 0,
                                  "load driver no-such-driver-library: cannot load no-such-driver-library"},
                      FailureCase{"RefusedBase", "", "sub/mivexsim", "", 1,
                                  "open base module sub/mivexsim: 'sub/mivexsim' is refused"},
                      FailureCase{"BadBaseOptions", "", "mivexsim", "colour=red", 1,
                                  "open base module mivexsim: mivexsim could not open a base module: unknown "
                                  "simulator option 'colour'"},
                      FailureCase{"NoAdcBlock", "", "mivexsim", "adc-block=none", 7,
                                  "capture (service command 1): not captured: the base module has no main or no ADC "
                                  "register block"}),
    mivex::test::RowName<FailureCase>);

TEST(Open, RelativeSettingsPathsLandInTheCurrentFolder) {
    const sdk_test::ScratchFolder scratch("mivex-sdk-ini");
    const mivex::Device d = mivex::Open(mivex::OpenOptions{});
    ASSERT_TRUE(d.ok()) << d.error();
    ASSERT_TRUE(d.adc().SetInputRange(0, 2.0).ok());
    const mivex::client::Status saved = d.adc().SaveSettings("saved.ini", "ADC");
    ASSERT_TRUE(saved.ok()) << saved.text();
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "saved.ini"));

    ASSERT_TRUE(d.adc().SetInputRange(0, 10.0).ok());
    const mivex::client::Status loaded = d.adc().LoadSettings("saved.ini", "ADC");
    ASSERT_TRUE(loaded.ok()) << loaded.text();
    EXPECT_EQ(d.adc().InputRange(0).value, 2.0);
}

} // namespace
