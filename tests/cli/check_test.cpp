// check, diff and a save's analysis run on a private twin of the board: the board itself sees
// no register access and keeps every setting. The files the steps are given are read through
// the checked opener: a FIFO or a device fails at once with its reason, and a check of a large
// file of unknown keys lists a bounded number of findings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "case_print.h"
#include "child_platform.h"
#include "cli_support.h"

namespace {

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string Example(const char *file) { return std::string(MIVEX_EXAMPLES_DIR) + "/" + file; }

struct ExampleRow {
    const char *name;
    const char *file;
    int inputKind;
};

class CheckTouchesNothing : public ::testing::TestWithParam<ExampleRow> {
protected:
    std::string Args() const { return Board(200) + "--input-kind " + std::to_string(GetParam().inputKind) + " "; }
};

TEST_P(CheckTouchesNothing, NoRegisterAccessOnTheBoard) {
    const JValue v = JsonOf(RunTool(Args() + "--json --trace check " + Example(GetParam().file) + " ADC"));
    const JValue &check = v["steps"][0];
    ASSERT_EQ(check["step"].string, "check");
    EXPECT_FALSE(check["findings"].items.empty());
    ASSERT_TRUE(check.has("trace"));
    EXPECT_TRUE(check["trace"].items.empty()) << check["trace"].items.size() << " accesses";
}

TEST_P(CheckTouchesNothing, EverySettingUnchangedInTheShell) {
    const ChildResult r =
        RunTool(Args() + "shell", "json on\nshow\ncheck " + Example(GetParam().file) + " ADC\nshow\n");
    const std::vector<std::string> docs = Lines(r.out);
    ASSERT_EQ(docs.size(), 3u) << r.out;
    EXPECT_TRUE(Has(docs[1], "\"step\":\"check\"")) << docs[1];
    EXPECT_EQ(docs[0], docs[2]) << "the check changed the board";
}

INSTANTIATE_TEST_SUITE_P(Twin, CheckTouchesNothing,
                         ::testing::Values(ExampleRow{"FixedRanges", "fixed-ranges.ini", 0},
                                           ExampleRow{"Amplifier", "amplifier.ini", 1},
                                           ExampleRow{"Attenuator", "attenuator.ini", 2},
                                           ExampleRow{"AttenuatorFileOnFixedRanges", "attenuator.ini", 0},
                                           ExampleRow{"Broken", "broken.ini", 0}),
                         mivex::test::RowName<ExampleRow>);

TEST(Twin, SaveAndDiffLeaveTheBoardAsItWas) {
    const std::string file = ScratchFile("twin-save.ini");
    const ChildResult r = RunTool(Board(201) + "shell", "json on\nset chan-mask 3\nshow\nsave " + file + " ADC\ndiff " +
                                                            file + " ADC " + Example("broken.ini") + " ADC\nshow\n");
    const std::vector<std::string> docs = Lines(r.out);
    ASSERT_EQ(docs.size(), 5u) << r.out;
    EXPECT_EQ(docs[1], docs[4]) << "save or diff changed the board";
    EXPECT_TRUE(Has(docs[2], "comes back as")) << "a save's analysis still runs: " << docs[2];
    std::remove(file.c_str());
}

TEST(FileSteps, ANonRegularFileFailsAtOnceWithItsReason) {
    const std::string special = MakeSpecialFile("special");
    ASSERT_FALSE(special.empty());
    const std::string section = special + " ADC";
    std::string diff = "diff " + section;
    diff += " " + section;
    for (const std::string &step : {"check " + section, "load " + section, "save " + section, diff}) {
        const ChildResult r = RunTool(Board(202) + step);
        EXPECT_EQ(r.exit, 1) << step << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, "not a regular file")) << step << "\n" << r.err;
    }
    RemoveSpecial(special);
}

TEST(FileSteps, CheckOfAMissingFileCreatesNothing) {
    const std::string missing = ScratchFile("missing.ini");
    std::remove(missing.c_str());
    EXPECT_EQ(RunTool(Board(203) + "check " + missing + " ADC").exit, 4);
    EXPECT_EQ(std::fopen(missing.c_str(), "r"), nullptr) << "the check made " << missing;
}

TEST(FileSteps, FindingsOfOneSectionAreBounded) {
    std::string text = "[ADC]\n";
    constexpr int kUnknown = 20000;
    for (int i = 0; i < kUnknown; ++i) text += "NoSuchKey" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    const std::string file = WriteScratch("many-unknown.ini", text);
    const ChildResult r = RunTool(Board(204) + "--json check " + file + " ADC");
    EXPECT_EQ(r.exit, 4);
    const JValue v = JsonOf(r);
    const JValue &findings = v["steps"][0]["findings"];
    ASSERT_LT(findings.items.size(), 200u);
    const JValue &last = findings.items.back();
    EXPECT_TRUE(Has(last["message"].string, "more findings not listed")) << last["message"].string;
    EXPECT_GT(last["omitted"].number, kUnknown - 200);
    std::remove(file.c_str());
}

} // namespace
