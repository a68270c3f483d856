// mivexctl as its users meet it: error lines and exit statuses, golden lines of `show`, the
// --json output parsed back, and a settings-file round trip between two runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "case_print.h"
#include "cli_support.h"
#include "command_line.h"
#include "completion.h"
#include "description_files.h"

namespace {

// The cells of a `show` row: the text after the label, split at runs of two or more blanks.
std::vector<std::string> Cells(const std::string &line, const std::string &label) {
    // The label must occur in the line. Single blanks stay inside a cell, so "input range  10 V
    // 10 V" gives "10 V" and "10 V", with the unit kept beside its number.
    std::vector<std::string> cells;
    std::string rest = line.substr(line.find(label) + label.size());
    size_t p = 0;
    while (p < rest.size()) {
        p = rest.find_first_not_of(' ', p);
        if (p == std::string::npos) break;
        size_t end = rest.find("  ", p);
        // The last cell has no blanks after it to mark its end, so it runs to the end of the line.
        if (end == std::string::npos) end = rest.size();
        cells.push_back(rest.substr(p, end - p));
        p = end;
    }
    return cells;
}

// ---- The command line ------------------------------------------------------------------------

struct UsageCase {
    const char *args;
    const char *message;
};
// Only the arguments are printed for a failing case; they are enough to repeat the run by hand.
void PrintTo(const UsageCase &c, std::ostream *os) { mivex::test::CaseFields{os}("arguments", c.args); }

class UsageError : public ::testing::TestWithParam<UsageCase> {};

// A usage error must leave standard output empty, so that a script reading it never takes an error
// for a result. The message is matched as a part of the line, which lets a case give only the
// words that matter to it.
TEST_P(UsageError, OneLineNamingTheProblemAndExitTwo) {
    const ChildResult r = RunTool(GetParam().args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, UsageError,
    ::testing::Values(
        UsageCase{"set nosuch 1", "unknown setting 'nosuch'"}, UsageCase{"get", "'get' needs a setting name"},
        UsageCase{"set rate", "'set' needs a setting name and a value"},
        UsageCase{"set rate 12abc", "bad value '12abc' for rate: expected a number"},
        UsageCase{"set rate nan", "bad value 'nan' for rate"},
        UsageCase{"set chan-mask -1", "bad value '-1' for chan-mask: expected a whole number"},
        UsageCase{"set chan-mask 0x100000000", "bad value '0x100000000' for chan-mask"},
        UsageCase{"set range 1 --ch x", "bad channel number 'x'"},
        UsageCase{"get rate --ch 1", "'rate' is not a per-channel setting"},
        UsageCase{"set divider 3", "'divider' is read only"}, UsageCase{"info frobnicate", "unknown step 'frobnicate'"},
        UsageCase{"--frobnicate info", "unknown option '--frobnicate'"},
        UsageCase{"info --serial", "--serial needs a 32-bit number"},
        UsageCase{"--adc-block 16 info", "bad value '16' for --adc-block"},
        UsageCase{"--main-block 3 --adc-block 3 info", "name the same block"},
        UsageCase{"raw 0xA0Z", "bad command code '0xA0Z'"}, UsageCase{"raw 0xA00 1 two", "bad word 'two' for raw"},
        UsageCase{"load only-a-file", "'load' needs a file name and a section name"},
        UsageCase{"--ch 1 info", "--ch belongs after"},
        UsageCase{"--trace=maybe info", "bad value 'maybe' for --trace: expected on or off"},
        UsageCase{"set range 1 --channel 1", "unknown option '--channel' (did you mean '--ch'?)"},
        UsageCase{"get InputRange1 --ch 0", "--ch 0 contradicts the settings-file key, which names channel 1"},
        UsageCase{"get samplingrat", "unknown setting 'samplingrat' (did you mean 'rate'?)"}));

// Under --json every run prints one document, a command line that cannot run included.
TEST(Cli, JsonRefusalIsOneDocument) {
    for (const char *args : {"--json set nosuch 1", "--json --frobnicate info", "--serial x --json info"}) {
        const ChildResult r = RunTool(args);
        EXPECT_EQ(r.exit, 2) << args;
        const JValue v = JsonOf(r);
        EXPECT_EQ(v["exit"].number, 2) << args << "\n" << r.out;
        EXPECT_FALSE(v["error"].string.empty()) << args << "\n" << r.out;
        EXPECT_NE(r.err.find(v["error"].string), std::string::npos) << r.err;
    }
    EXPECT_FALSE(JsonOf(RunTool("--json --help"))["steps"][0]["usage"].string.empty());
}

TEST(Cli, FlagsTakeOnOrOff) {
    const ChildResult on = RunTool(Board(13) + "--trace=on set clock-source ext");
    EXPECT_EQ(on.exit, 0) << on.err;
    EXPECT_NE(on.out.find("register accesses:"), std::string::npos) << on.out;
    const ChildResult off = RunTool(Board(13) + "--trace=off set clock-source ext");
    EXPECT_EQ(off.out.find("register accesses:"), std::string::npos) << off.out;
}

// A setting named as a user may know it: its label with dashes or its settings-file key.
struct NameCase {
    const char *word;
    const char *setting; // null: unknown
    int channel;         // -1: none named
};
void PrintTo(const NameCase &c, std::ostream *os) { mivex::test::CaseFields{os}("word", c.word); }

class SettingWord : public ::testing::TestWithParam<NameCase> {};

TEST_P(SettingWord, ResolvesToTheSettingAndItsChannel) {
    const NameCase &c = GetParam();
    std::optional<uint32_t> channel;
    const mivexctl::Setting *s = mivexctl::ResolveSetting(c.word, &channel);
    if (c.setting == nullptr) {
        EXPECT_EQ(s, nullptr) << s->name;
        return;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, c.setting);
    EXPECT_EQ(channel ? static_cast<int>(*channel) : -1, c.channel);
}

INSTANTIATE_TEST_SUITE_P(Cli, SettingWord,
                         ::testing::Values(NameCase{"rate", "rate", -1}, NameCase{"SamplingRate", "rate", -1},
                                           NameCase{"samplingrate", "rate", -1}, NameCase{"sampling-rate", "rate", -1},
                                           NameCase{"input-range", "range", -1}, NameCase{"InputRange1", "range", 1},
                                           NameCase{"GainDB0", "gain", 0}, NameCase{"ClockSource", "clock-source", -1},
                                           NameCase{"pretrigger-size", "pretrig-size", -1},
                                           NameCase{"InputRangeX", nullptr, -1}, NameCase{"InputRange", "range", -1},
                                           NameCase{"sampling", nullptr, -1},
                                           NameCase{"start-source", "comparator-source", -1},
                                           NameCase{"start-level", "comparator-level", -1},
                                           NameCase{"start-comparator-level", "comparator-level", -1}));

TEST(Cli, FileKeysAndLabelsWorkAsNames) {
    const ChildResult r = RunTool(Board(14) + "set InputRange1 2 get input-range --ch 1 get SamplingRate");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("input range (ch 1): requested 2 V, achieved 2 V"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("input range (ch 0): requested"), std::string::npos) << "the key names one channel\n" << r.out;
    EXPECT_NE(r.out.find("sampling rate: 0 Hz"), std::string::npos) << r.out;
}

// The driver resets the ADC on the first capture of a board's shared block: on a real carrier the
// run says so, since the board's earlier configuration is gone.
TEST(Cli, FirstCaptureOnACarrierSaysItResetTheAdc) {
    const ChildResult carrier = RunTool(Board(15) + "--base mivex_test_carrier get rate");
    EXPECT_EQ(carrier.exit, 0) << carrier.err;
    EXPECT_NE(carrier.err.find("mivexctl: note: this run's capture was the first on the board's shared block, so "
                               "the driver reset the ADC's registers"),
              std::string::npos)
        << carrier.err;
    EXPECT_NE(carrier.err.find("run mivexd on it (with the same --base) and reach it with mivexctl --connect"),
              std::string::npos)
        << carrier.err;
    const ChildResult simulated = RunTool(Board(15) + "get rate");
    EXPECT_EQ(simulated.err, "") << "the simulator's board is fresh by design";
    EXPECT_TRUE(
        JsonOf(RunTool(Board(15) + "--base mivex_test_carrier --json --trace get rate"))["setup"]["resetAdc"].boolean);
}

// ---- The shell and its completion -------------------------------------------------------------

TEST(Cli, ShellHelpIsTheShellsOwn) {
    const ChildResult r = RunTool("shell", "help\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("shell words:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trace on|off"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  set NAME VALUE [--ch N]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("usage: mivexctl"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("--serial"), std::string::npos) << "global options are not shell words\n" << r.out;
}

struct CompletionCase {
    std::vector<std::string> before;
    const char *current;
    std::vector<std::string> offered; // among the candidates
    bool files;
};
void PrintTo(const CompletionCase &c, std::ostream *os) {
    std::string line;
    for (const std::string &w : c.before) line += w + " ";
    mivex::test::CaseFields{os}("line", line + c.current);
}

class ShellCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(ShellCompletion, OffersWhatMayStandThere) {
    const CompletionCase &c = GetParam();
    const mivexctl::Candidates got = mivexctl::Complete(c.before, c.current, true);
    for (const std::string &w : c.offered)
        EXPECT_NE(std::find(got.words.begin(), got.words.end(), w), got.words.end()) << w;
    for (const std::string &w : got.words) EXPECT_EQ(w.rfind(c.current, 0), 0u) << w;
    EXPECT_EQ(got.files, c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ShellCompletion,
    ::testing::Values(CompletionCase{{}, "s", {"set", "show", "save", "shell"}, false},
                      CompletionCase{{}, "tr", {"trace"}, false}, CompletionCase{{"trace"}, "", {"on", "off"}, false},
                      CompletionCase{{"set"}, "clock-s", {"clock-source"}, false},
                      CompletionCase{{"set", "clock-source"}, "", {"none", "gen0", "gen1", "ext"}, false},
                      CompletionCase{{"set", "range", "2"}, "", {"--ch", "get"}, false},
                      CompletionCase{{"get", "range", "--ch"}, "", {"0", "1"}, false},
                      CompletionCase{{"load"}, "exa", {}, true},
                      CompletionCase{{"check", MIVEX_EXAMPLES_DIR "/broken.ini"}, "", {"ADC"}, false},
                      CompletionCase{{"diff", "a.ini", "A"}, "", {}, true},
                      CompletionCase{{"show"}, "--ba", {"--base", "--base-name"}, false}));

TEST(Cli, HelpPrintsUsage) {
    const ChildResult r = RunTool("help");
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("usage: mivexctl"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST(Cli, NamesParseBackAsJson) {
    const JValue v = JsonOf(RunTool("--json names"));
    const JValue &names = v["steps"][0]["names"];
    // A lookup that finds nothing returns an empty value instead of failing, so this check stops
    // the test if the path to the table is wrong; the loop would otherwise just see no items.
    ASSERT_EQ(names.kind, JValue::Kind::Array);
    bool rate = false, range = false;
    for (const JValue &n : names.items) {
        // The flags make the test independent of the order of the table and of other settings in
        // it. Both also check perChannel: rate belongs to the whole board, range to a channel.
        rate = rate || (n["name"].string == "rate" && !n["perChannel"].boolean);
        range = range || (n["name"].string == "range" && n["perChannel"].boolean);
    }
    EXPECT_TRUE(rate);
    EXPECT_TRUE(range);
}

TEST(Cli, ShellKeepsHistoryAndSurvivesBadLines) {
    // Input lines run in turn, and a failing one does not end the shell: history still runs after
    // the bad value, and !1 repeats names. The bad line is itself kept as entry 2. The entry !9
    // does not exist. The exit status still tells the caller that some line failed.
    const ChildResult r = RunTool("shell", "names\nset rate oops\nhistory\n!1\n!9\nexit\n");
    EXPECT_EQ(r.exit, 2) << "a piped line failed\n" << r.err;
    EXPECT_NE(r.out.find("   1  names\n   2  set rate oops\n"), std::string::npos) << r.out;
    size_t tables = 0;
    // The text "sampling rate" serves as the mark of one names table, so two hits mean that names
    // ran once directly and once through !1. Searching again from p + 1 moves past the hit just
    // counted.
    for (size_t p = r.out.find("sampling rate"); p != std::string::npos; p = r.out.find("sampling rate", p + 1))
        ++tables;
    EXPECT_EQ(tables, 2u) << "names, then names again from the history\n" << r.out;
    EXPECT_NE(r.err.find("bad value 'oops' for rate"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no history entry '!9'"), std::string::npos) << r.err;
}

TEST(Cli, MissingParameterFileIsReportedNotFatal) {
    // The message is looked for in standard output, unlike the usage errors above, and the status
    // is 3 rather than 2, so a caller can tell the two kinds of failure apart.
    const ChildResult r = RunTool("--params no-such-file.txt info");
    EXPECT_EQ(r.exit, 3);
    EXPECT_NE(r.out.find("cannot read no-such-file.txt"), std::string::npos) << r.out;
}

// ---- Description files -----------------------------------------------------------------------

TEST(DescriptionFiles, ParameterLinesKeysValuesAndSections) {
    std::vector<mivex::client::Param> p;
    std::string error;
    ASSERT_TRUE(
        mivexctl::ParseParams("; a comment\r\n adccnt = 0x2 \n#begin\nbits=12\n#end\n\nDlgType=pages\n", &p, &error))
        << error;
    // The comment and the blank line give no entry, which leaves adccnt, #begin, bits, #end and
    // DlgType. A line without '=' such as #begin is kept as a key with an empty value, and the
    // blanks and the CR around adccnt and 0x2 are trimmed.
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].key, "adccnt");
    EXPECT_EQ(p[0].value, "0x2");
    EXPECT_EQ(p[1].key, "#begin");
    EXPECT_EQ(p[1].value, "");
    EXPECT_EQ(p[4].value, "pages");
}

TEST(DescriptionFiles, ParameterKeyTooLongNamesItsLine) {
    std::vector<mivex::client::Param> p;
    std::string error;
    EXPECT_FALSE(mivexctl::ParseParams("bits=14\n" + std::string(32, 'k') + "=1\n", &p, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(mivexctl::ParseParams("=5\n", &p, &error));
    EXPECT_FALSE(mivexctl::ParseParams("k=" + std::string(260, 'v') + "\n", &p, &error));
}

TEST(DescriptionFiles, IdDataHexBytesInEveryForm) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(mivexctl::ParseIdData("10 06 # base record\n0x16,0x00 ; size\n8000FF\nf\n", &bytes, &error)) << error;
    // Bytes may be separated by blanks or commas, carry 0x, or run together: 8000FF gives 0x80,
    // 0x00, 0xFF. A lone digit f is taken as 0x0F, but the three digits 123 below are refused, as
    // they do not divide into pairs. Text after # or ; is skipped.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x10, 0x06, 0x16, 0x00, 0x80, 0x00, 0xFF, 0x0F}));
    EXPECT_FALSE(mivexctl::ParseIdData("10\n1g\n", &bytes, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(mivexctl::ParseIdData("123", &bytes, &error));
}

TEST(CommandLine, NumbersAreWholeOrRefused) {
    uint32_t w = 0;
    EXPECT_TRUE(mivexctl::ParseWord("0x81", &w));
    EXPECT_EQ(w, 0x81u);
    // 4294967295 is 2^32 - 1, the largest value that fits; the next one must fail rather than wrap
    // to 0.
    EXPECT_TRUE(mivexctl::ParseWord("4294967295", &w));
    EXPECT_FALSE(mivexctl::ParseWord("4294967296", &w));
    EXPECT_FALSE(mivexctl::ParseWord("1.5", &w));
    EXPECT_FALSE(mivexctl::ParseWord("", &w));
    double d = 0;
    EXPECT_TRUE(mivexctl::ParseReal("125e6", &d));
    EXPECT_EQ(d, 125e6);
    // 1e999 is beyond the range of a double. It is refused like a written inf, so no infinite
    // value can reach a setting by either spelling.
    EXPECT_FALSE(mivexctl::ParseReal("1e999", &d));
    EXPECT_FALSE(mivexctl::ParseReal("inf", &d));
}

// ---- Against the driver ----------------------------------------------------------------------

TEST(Driver, InfoReportsIdentityDescriptionAndServices) {
    // Each Driver test takes a board number of its own; a new test needs an unused one.
    const ChildResult r = RunTool(Board(1) + "info");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(LineOf(r.out, "model:").find("WYNMivex"), std::string::npos) << r.out;
    EXPECT_NE(LineOf(r.out, "description:").find("14 bits"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ADCMIVEX"), std::string::npos) << r.out;
    EXPECT_NE(LineOf(r.out, "capture:").find("captured 1, attributes 0x3415"), std::string::npos) << r.out;
}

TEST(Driver, DescriptionFromIdDataAndParameterFiles) {
    // The examples folder is a macro that must expand to a string literal: the compiler joins it
    // with its neighbours before the + is applied.
    const ChildResult id = RunTool(Board(11) + "--id-data " MIVEX_EXAMPLES_DIR "/id-data.hex info");
    EXPECT_EQ(id.exit, 0) << id.err;
    EXPECT_EQ(LineOf(id.out, "identity text:"), "identity text:    type=0xD, version=0x10, pid=0x2A51") << id.out;
    EXPECT_NE(LineOf(id.out, "description:").find("12 bits"), std::string::npos) << id.out;
    EXPECT_NE(LineOf(id.out, "description:").find("to 250 MHz, input range 1000 mV"), std::string::npos) << id.out;

    const ChildResult params =
        RunTool(Board(12) + "--params " MIVEX_EXAMPLES_DIR "/params-attenuator.txt info get gain --ch 0");
    EXPECT_EQ(params.exit, 0) << params.err;
    EXPECT_NE(LineOf(params.out, "created by:").find("SIDE_initData"), std::string::npos) << params.out;
    EXPECT_NE(LineOf(params.out, "description:").find("input range 1000 mV"), std::string::npos) << params.out;
}

TEST(Driver, ShowOnDefaults) {
    const ChildResult r = RunTool(Board(2) + "show");
    ASSERT_EQ(r.exit, 0) << r.err;
    const struct {
        const char *label;
        std::vector<std::string> cells;
    } golden[] = {
        {"input range", {"10 V", "10 V"}},   {"bias", {"0 V", "0 V"}},
        {"gain tuning", {"0", "0"}},         {"input resistance", {"0", "0"}},
        {"DC coupling", {"0", "0"}},         {"clock source", {"0x0"}},
        {"clock frequency", {"0 Hz"}},       {"sampling rate", {"0 Hz"}},
        {"channel mask", {"0x0"}},           {"start comparator source", {"0"}},
        {"start comparator level", {"0 V"}}, {"pretrigger enable", {"0"}},
    };
    for (const auto &g : golden) EXPECT_EQ(Cells(LineOf(r.out, g.label), g.label), g.cells) << g.label << "\n" << r.out;
}

TEST(Driver, SetRatePrintsRequestedAndAchieved) {
    const ChildResult r = RunTool(Board(3) + "set clock-source 0x81 set clock 120e6 set rate 125e6 get rate");
    EXPECT_EQ(r.exit, 0) << r.err;
    // The clock is 120 MHz, so a request for 125 MHz is met with 120 MHz. Both steps print a line
    // starting "sampling rate:"; the longer labels pick the one from set and the one from get.
    EXPECT_EQ(LineOf(r.out, "sampling rate: requested"), "sampling rate: requested 125 MHz, achieved 120 MHz") << r.out;
    EXPECT_EQ(LineOf(r.out, "sampling rate: 1"), "sampling rate: 120 MHz") << r.out;
}

TEST(Driver, JsonShowParsesBackWithStatuses) {
    const JValue v = JsonOf(RunTool(Board(4) + "--json set range 2 --ch 1 show"));
    EXPECT_EQ(v["exit"].number, 0);
    // The results hold an entry for the channel that was set, so channel 1 is at index 0 here. In
    // the show step below, range is an array indexed by the channel itself, so the same channel is
    // at index 1.
    const JValue &set = v["steps"][0]["results"][0];
    EXPECT_EQ(set["channel"].number, 1);
    EXPECT_EQ(set["achieved"].number, 2.0);
    EXPECT_EQ(set["status"].string, "STATUS_OK");
    const JValue &range = v["steps"][1]["settings"]["range"];
    ASSERT_EQ(range.items.size(), 2u);
    EXPECT_EQ(range[1]["value"].number, 2.0);
    EXPECT_EQ(v["steps"][1]["settings"]["rate"]["status"].string, "STATUS_OK");
}

TEST(Driver, ChannelOutOfRangeIsOneLine) {
    const ChildResult r = RunTool(Board(5) + "get range --ch 2");
    EXPECT_EQ(r.exit, 2);
    // Channels count from 0, so 2 is the first number past the end. The whole text is compared,
    // which also proves that nothing else was printed to standard error.
    EXPECT_EQ(r.err, "mivexctl: channel 2 is out of range: the submodule has 2 channels\n");
}

TEST(Driver, RawShowsTheStatusName) {
    const ChildResult r = RunTool(Board(6) + "raw 0xA20");
    // The command line is valid and the driver refuses the command, which gives status 1 where a
    // usage error gives 2.
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find("raw 0xA20: STATUS_UNSUPPORTED (0xC000040D)"), std::string::npos) << r.out;
}

// The trace wraps the entry function of whichever base module is loaded, and finds the blocks
// by the IDs the capture reads.
struct TracedBaseRow {
    const char *name;
    const char *base; // the --base option, or empty for the default
    const char *clockWrite;
};

class TraceThroughBase : public ::testing::TestWithParam<TracedBaseRow> {};

TEST_P(TraceThroughBase, NamesRegistersAndFields) {
    const ChildResult r = RunTool(Board(7) + GetParam().base + "--trace set clock-source 0x81");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find(GetParam().clockWrite), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SOURCE=0x81"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("read   main["), std::string::npos) << "the setup's ID reads\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Driver, TraceThroughBase,
    ::testing::Values(TracedBaseRow{"Default", "", "write  adc[1]    0x013 CLOCK"},
                      TracedBaseRow{"Simulator", "--base mivexsim ", "write  adc[1]    0x013 CLOCK"},
                      TracedBaseRow{"Carrier", "--base mivex_test_carrier ", "write  adc[3]    0x013 CLOCK"}),
    mivex::test::RowName<TracedBaseRow>);

TEST(Driver, SavedSectionLoadsBackInAnotherRun) {
    const std::string file = ScratchFile("roundtrip.ini");
    const ChildResult first = RunTool(Board(8) +
                                      "--json set clock-source 0x81 set clock 120e6 set rate 30e6 set range 2 --ch 1 "
                                      "set gain-tuning 5 --ch 0 set start-level 1 save " +
                                      file + " ADC show");
    ASSERT_EQ(first.exit, 0) << first.err;
    const ChildResult second = RunTool(Board(9) + "--json load " + file + " ADC show");
    ASSERT_EQ(second.exit, 0) << second.err;
    std::remove(file.c_str());
    const JValue a = JsonOf(first), b = JsonOf(second);
    const JValue &before = a["steps"][a["steps"].items.size() - 1]["settings"];
    const JValue &after = b["steps"][1]["settings"];
    for (const char *name : {"clock-source", "clock", "rate", "comparator-source", "comparator-level"})
        EXPECT_EQ(after[name]["value"].number, before[name]["value"].number) << name;
    for (const char *name : {"range", "bias", "gain-tuning"})
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ(after[name][ch]["value"].number, before[name][ch]["value"].number) << name << ch;
    EXPECT_EQ(after["rate"]["value"].number, 30e6);
}

TEST(Driver, ExampleSectionsLoad) {
    for (const char *example : {"fixed-ranges.ini", "amplifier.ini", "attenuator.ini"}) {
        // Output and errors both go into the failure message, since a load may report its trouble
        // on either; the file name tells which example of the loop failed.
        const ChildResult r = RunTool(Board(10) + "load " MIVEX_EXAMPLES_DIR "/" + std::string(example) + " ADC");
        EXPECT_EQ(r.exit, 0) << example << ": " << r.out << r.err;
    }
}

} // namespace
