// What the tool tells a lab user is so: achieved values read back, clamps and side effects
// said, settings files checked, setups that cannot work refused, conventions of a Unix tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "cli_support.h"
#include "settings_table.h"

namespace {

// Runs the command-line tool as a child process and holds its exit code, standard output and
// standard error against what a user should be told. Much of it is table-driven: a row struct
// gives arguments and expected text, its operator<< prints the row, and one TEST_P body runs the
// tool and looks for the text with this substring search. Board(n) supplies the leading arguments,
// to which a test appends its steps. Steps in one argument string act on one board in order, so a
// later get shows what an earlier set left. The value parser and formatter are called directly
// instead.
bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// ---- set: the read-back, and what changed beside it -----------------------------------------

struct SetCase {
    // Becomes part of the test's name through operator<< and PrintToStringParamName, so it must be
    // unique in the table and hold just letters, digits and underscores.
    const char *name;
    const char *args;
    const char *line;    // on standard output
    const char *warning; // on standard error
};

// Prints the name alone because GoogleTest builds the test name from this output; adding the
// arguments would put blanks into it, which GoogleTest rejects.
std::ostream &operator<<(std::ostream &o, const SetCase &c) { return o << c.name; }

class SetReadBack : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetReadBack, AchievedIsTheReadBackAndDifferencesAreSaid) {
    const SetCase &c = GetParam();
    const ChildResult r = RunTool(Board(100) + c.args);
    // A value the board did not take as asked is a warning and not a failure, so without --strict
    // the run still ends with 0.
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(Has(r.out, c.line)) << r.out;
    // The prefix is looked for apart from the row's own text, so a row can quote any stretch of
    // the warning, not just its beginning.
    EXPECT_TRUE(Has(r.err, "mivexctl: warning: ")) << r.err;
    EXPECT_TRUE(Has(r.err, c.warning)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, SetReadBack,
    ::testing::Values(
        SetCase{"DcCouplingEcho", "set dc-coupling 2 --ch 0", "DC coupling (ch 0): requested 2, achieved 0",
                "DC coupling (ch 0): the board holds 0, not the 2 asked (the driver answered 2)"},
        SetCase{"InputResistanceEcho", "set inp-resist 7 --ch 1", "input resistance (ch 1): requested 7, achieved 1",
                "the board holds 1, not the 7 asked"},
        SetCase{"BiasOnAmplifier", "--input-kind 1 set bias 0.1 --ch 0", "bias (ch 0): requested 0.1 V, achieved 0 V",
                "bias (ch 0): none on input kind 1 (amplifier): the board holds 0 V, not the 0.1 V asked"},
        SetCase{"BiasOnAttenuator", "--input-kind 2 set bias 0.1 --ch 1", "bias (ch 1): requested 0.1 V, achieved 0 V",
                "bias (ch 1): none on input kind 2 (step attenuator): the board holds 0 V"},
        SetCase{"BiasStaleAfterARangeChange", "set range 0.5 --ch 0 set bias 0.1 --ch 0 set range 10 --ch 0",
                "input range (ch 0): requested 10 V, achieved 10 V",
                "bias (ch 0) reads 0.1 V but its DAC codes were set for the range 0.5 V -> 10 V: the bias now stands "
                "at about 2 V (set bias again)"},
        SetCase{"AttenuatorRealisesWholeDb", "--input-kind 2 set gain -3.5 --ch 0",
                "gain (ch 0): requested -3.5 dB, achieved -3 dB",
                "gain (ch 0): the board holds -3 dB, not the -3.5 dB asked"},
        SetCase{"AttenuatorRangeFollowsTheRealisedGain", "--input-kind 2 set gain -3.5 --ch 0 get range --ch 0",
                "input range (ch 0): 0.706268772 V", "the board holds -3 dB"},
        SetCase{"GainInDbOnTheAmplifier", "--input-kind 1 set gain 6dB --ch 0",
                "gain (ch 0): requested 6 dB, achieved 6.08366142 dB", "the board holds 6.08366142 dB, not the 6 dB"},
        SetCase{"GainInDbOnFixedRanges", "set gain 14dB --ch 0", "gain (ch 0): requested 5.01187234, achieved 5",
                "the board holds 5, not the 5.01187234 asked"},
        SetCase{"RateAboveTheMaximum", "set clock-source ext set clock 500MHz",
                "clock frequency: requested 500 MHz, achieved 500 MHz",
                "also changed sampling rate: 0 Hz -> 500 MHz, above the board's maximum of 400 MHz"},
        SetCase{"StartSourceOfANonMaster", "set start-source ch1", "start comparator source: requested 1, achieved 1",
                "also changed start source: 0 -> 4 (a submodule that is not master follows the base module's start"},
        SetCase{"MasterModeOfAMaster", "set master 1 set start-source ch1",
                "start comparator source: requested 1, achieved 1",
                "also changed master mode: 1 -> 3 (on a master submodule a start-mode setting makes the base module "
                "master too)"},
        SetCase{"ClockRoundedToHz", "set clock-source ext set clock 99999999.5",
                "clock frequency: requested 99.9999995 MHz, achieved 100 MHz", "the board holds 100 MHz"},
        SetCase{"RateBelowTheLimit", "set clock-source ext set clock 100M set rate 1e3",
                "sampling rate: requested 1 kHz, achieved 6.25 MHz", "sampling rate: the board holds 6.25 MHz"},
        SetCase{"NegativeRate", "set clock-source ext set clock 100M set rate -5",
                "sampling rate: requested -5 Hz, achieved 6.25 MHz", "not the -5 Hz asked"},
        SetCase{"RangeNotOnTheBoard", "set range 3 --ch 0", "input range (ch 0): requested 3 V, achieved 10 V",
                "the board holds 10 V, not the 3 V asked (see 'mivexctl describe range'"},
        SetCase{"FormatCut", "set format 999", "data format: requested 999, achieved 231",
                "data format: the board holds 231, not the 999 asked"},
        SetCase{"MaskCut", "set chan-mask 0x10000", "channel mask: requested 0x10000, achieved 0x0",
                "the board holds 0x0"},
        SetCase{"ClockSourceWithoutMeaning", "set clock-source 0x82", "clock source: requested 0x82, achieved 0x82",
                "0x82 is not a clock source of this board"},
        SetCase{"StartLevelMovesStartSource", "set start-level 0.1",
                "start comparator level: requested 0.1 V, achieved 0.078125 V",
                "setting comparator-level also changed start source: 0 -> 4"},
        SetCase{"RangeChangesWhatTheLevelMeans", "set range 2 --ch 0 set start-level 0.25 set range 10 --ch 0",
                "input range (ch 0): requested 10 V, achieved 10 V",
                "start comparator level reads 0.25 V but the comparator watches channel 0, whose range went 2 V -> 10 "
                "V: the "
                "threshold now stands at about 1.25 V"},
        SetCase{"ClockBeforeItsSource", "set clock 120e6 set clock-source 0x81",
                "clock frequency: requested 120 MHz, achieved 0 Hz",
                "only the external clock, clock-source ext = 0x81, takes a frequency: set clock-source first"},
        SetCase{"CountsAreExact", "set acq-count 4294967295",
                "acquired-sample count (words): requested 4294967295, achieved 1073741823",
                "the board holds 1073741823"}),
    ::testing::PrintToStringParamName());

TEST(Cli, StrictTurnsAWarningIntoExitFour) {
    EXPECT_EQ(RunTool(Board(101) + "--strict set format 999 get format").exit, 4);
    // The counterpart: format 9 is taken as asked, so --strict by itself must not change the exit
    // code.
    EXPECT_EQ(RunTool(Board(101) + "--strict set format 9").exit, 0);
    const ChildResult r = RunTool(Board(101) + "--strict set format 999 get format");
    // The set step prints "data format: requested 999, achieved 231", which does not contain this
    // text. Finding it would therefore mean that the get after the warning had still run.
    EXPECT_FALSE(Has(r.out, "data format: 231")) << "the run stops at the step that warned\n" << r.out;
}

// --strict fails on a value the board coerced or a file cannot keep, never on a side effect or a
// note: the canonical sequences of lab work run through.
struct StrictCase {
    const char *name;
    std::string args;
    int exit;
    const char *kind; // of a warning in the JSON
};

std::ostream &operator<<(std::ostream &o, const StrictCase &c) { return o << c.name; }

class Strict : public ::testing::TestWithParam<StrictCase> {};

TEST_P(Strict, FailsOnCoercedAndNotKeptOnly) {
    const StrictCase &c = GetParam();
    const std::string file = ScratchFile("strict.ini");
    std::string args = c.args;
    for (size_t at = args.find("FILE"); at != std::string::npos; at = args.find("FILE")) args.replace(at, 4, file);
    const ChildResult r = RunTool(Board(103) + "--strict --json " + args);
    std::remove(file.c_str());
    EXPECT_EQ(r.exit, c.exit) << r.err;
    bool found = false;
    const JValue v = JsonOf(r);
    for (const JValue &step : v["steps"].items)
        for (const JValue &w : step["warningDetails"].items) found = found || w["kind"].string == c.kind;
    EXPECT_TRUE(found) << "a warning of kind " << c.kind << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Strict,
    ::testing::Values(
        StrictCase{"ClockChangesTheRate", "set clock-source ext set clock 120MHz set rate 60M", 0, "side-effect"},
        StrictCase{"SaveOfANonMasterBoard", "set chan-mask 3 save FILE ADC", 0, "side-effect"},
        StrictCase{"ClockSourceWithoutMeaning", "set clock-source 0x82", 0, "note"},
        StrictCase{"FormatCut", "set format 999", 4, "coerced"},
        StrictCase{"RangeRounded", "set range 1.5 --ch 0", 4, "coerced"},
        StrictCase{"CounterTooWideForTheFile", "set chan-mask 3 set acq-count 100000 save FILE ADC", 4, "not-kept"},
        StrictCase{"StartLevelBeyondTheFilesDecimals", "set range 0.1 set comparator-level 0.0125 save FILE ADC", 4,
                   "not-kept"},
        StrictCase{"SaveOnTheAmplifier", "--input-kind 1 set chan-mask 3 save FILE ADC", 0, "side-effect"},
        StrictCase{"SaveOnTheAttenuator", "--input-kind 2 set chan-mask 3 save FILE ADC", 0, "side-effect"}),
    ::testing::PrintToStringParamName());

TEST(Cli, JsonWarningsNameOldAndNewValues) {
    const JValue v = JsonOf(RunTool(Board(102) + "--json set start-level 0.1"));
    const JValue &step = v["steps"][0];
    EXPECT_EQ(step["results"][0]["achieved"].number, 0.078125);
    EXPECT_EQ(step["results"][0]["requested"].number, 0.1);
    bool changed = false, side = false;
    ASSERT_EQ(step["warnings"].items.size(), step["warningDetails"].items.size());
    EXPECT_EQ(step["warnings"][0].string, step["warningDetails"][0]["message"].string);
    for (const JValue &w : step["warningDetails"].items) {
        changed = changed || (w["kind"].string == "coerced" && w["achieved"].number == 0.078125);
        side = side || (w["kind"].string == "side-effect" && w["name"].string == "start-base-source" &&
                        w["old"].number == 0 && w["new"].number == 4);
    }
    EXPECT_TRUE(changed && side) << "warnings of the set step\n";
}

// ---- Values as typed ------------------------------------------------------------------------

struct ValueCase {
    const char *setting;
    const char *text;
    // NaN can serve as the mark for a refusal because no accepted text in the table reads as NaN.
    double value; // what the value reads as; NaN: refused
};

// Holds a blank, which would not do in a test name. The TypedValue suite passes no name generator,
// so its tests are numbered and this text appears just as the parameter's description.
std::ostream &operator<<(std::ostream &o, const ValueCase &c) { return o << c.setting << " " << c.text; }

class TypedValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TypedValue, SiPrefixesUnitsAndNames) {
    const ValueCase &c = GetParam();
    double v = 0.0;
    std::string expected;
    // The setting found is dereferenced at once, so a row must use a name that FindSetting knows.
    const bool ok = mivexctl::ParseValue(*mivexctl::FindSetting(c.setting), c.text, &v, &expected);
    // NaN is the one double that differs from itself, so this is true exactly for the rows marked
    // kRefused; comparing with kRefused would never be true.
    if (c.value != c.value) {
        EXPECT_FALSE(ok) << v;
        // A refusal must also fill in what would have been accepted, since an error message
        // without it would not help the user.
        EXPECT_FALSE(expected.empty());
    } else {
        ASSERT_TRUE(ok) << expected;
        // Allows a few units in the last place, as scaling by a prefix, such as 250 by a
        // thousandth, may round differently from the literal 0.25.
        EXPECT_DOUBLE_EQ(v, c.value);
    }
}

constexpr double kRefused = __builtin_nan("");

INSTANTIATE_TEST_SUITE_P(Cli, TypedValue,
                         ::testing::Values(ValueCase{"rate", "100M", 100e6}, ValueCase{"clock", "120MHz", 120e6},
                                           ValueCase{"rate", "2.5kHz", 2500}, ValueCase{"rate", "125e6", 125e6},
                                           ValueCase{"range", "1.5V", 1.5}, ValueCase{"range", "250mV", 0.25},
                                           ValueCase{"clock-source", "ext", 0x81}, ValueCase{"clock-source", "GEN1", 2},
                                           ValueCase{"comparator-source", "ch1", 1},
                                           ValueCase{"acq-count", "100k", 100000}, ValueCase{"chan-mask", "0x3", 3},
                                           ValueCase{"rate", "5x", kRefused}, ValueCase{"range", "1.5Hz", kRefused},
                                           ValueCase{"chan-mask", "1.5", kRefused},
                                           ValueCase{"acq-count", "1.5k", 1500}, ValueCase{"acq-count", "-1", kRefused},
                                           ValueCase{"clock-source", "external", kRefused},
                                           ValueCase{"rate", "100MS/s", 100e6}, ValueCase{"rate", "2.5kSps", 2500},
                                           ValueCase{"gain", "6dB", 6}, ValueCase{"gain", "-3.5dB", -3.5},
                                           ValueCase{"range", "6dB", kRefused}));

TEST(Cli, CountsPrintAsExactIntegers) {
    // 4294967295 is 2^32 - 1, the largest 32-bit count. Printed with the usual six significant
    // digits it would come out as 4.29497e+09 and could not be typed back as the same count.
    EXPECT_EQ(mivexctl::FormatValue(mivexctl::Unit::Plain, 4294967295.0), "4294967295");
    EXPECT_EQ(mivexctl::FormatValue(mivexctl::Unit::Plain, 0.05), "0.05");
}

// ---- Settings files -------------------------------------------------------------------------

struct FileCase {
    const char *name;
    // Distinct from an empty string, which would create a file without sections.
    const char *text; // null: no file
    const char *section;
    int exit;
    const char *finding;
};

std::ostream &operator<<(std::ostream &o, const FileCase &c) { return o << c.name; }

class CheckFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(CheckFile, ReportsWhatWouldBeLostOrMisread) {
    const FileCase &c = GetParam();
    // WriteScratch puts the text on disk, while ScratchFile just gives a path, so for a null text
    // the tool meets a file that does not exist.
    const std::string file = c.text != nullptr ? WriteScratch("check.ini", c.text) : ScratchFile("absent.ini");
    const ChildResult r = RunTool(Board(110) + "check " + file + " " + c.section);
    // Removed as soon as the child has ended and before the checks, so the file goes whatever they
    // find. For the missing file the call simply fails, and its result is ignored.
    std::remove(file.c_str());
    EXPECT_EQ(r.exit, c.exit) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, c.finding)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CheckFile,
    ::testing::Values(
        FileCase{"Missing", nullptr, "ADC", 4, "(the driver would apply the default of every key)"},
        FileCase{"WrongSection", "[ADC]\nMasterMode=1\n", "ADX", 4, "no section [ADX] in"},
        FileCase{"TypoKey", "[ADC]\nSampligRate=1e6\n", "ADC", 4,
                 "unknown key 'SampligRate' (did you mean 'SamplingRate'?)"},
        FileCase{"Unparsable", "[ADC]\nInputRange1=ten\n", "ADC", 4, "InputRange1=ten is not a number: read as 0"},
        FileCase{"TrailingText", "[ADC]\nMasterMode=1x\n", "ADC", 4, "MasterMode=1x is read as 1 ('x' is ignored)"},
        FileCase{"SixteenBitCounter", "[ADC]\nChannelMask=0x3\nAcquiredSampleCounter=100000\n", "ADC", 4,
                 "AcquiredSampleCounter=100000 comes back as 34464"},
        FileCase{
            "MaskZeroPretrigger", "[ADC]\nChannelMask=0\nPreTriggerSamples=16384\n", "ADC", 4,
            "PreTriggerSamples=16384 comes back as 4 (the board's value, as a save writes it) (with ChannelMask 0"},
        FileCase{"BoardChangesTheRate", "[ADC]\nClockSource=0x81\nExternalClockValue=120e6\nSamplingRate=1000\n", "ADC",
                 4, "SamplingRate=1000 comes back as 7500000.00"},
        FileCase{"Sound", "[adc]\nchannelmask=0x3\nSamplingRate=60000000.0\t\t\t;60 MHz\n", "ADC", 0,
                 "loads as written"},
        FileCase{"AnotherInputKind", "[ADC]\nChannelMask=0x3\nGainDB0=6\n", "ADC", 4,
                 "line 3: GainDB0=6 is dropped: it does not apply to input kind 0 (fixed ranges)"}),
    ::testing::PrintToStringParamName());

TEST(Cli, SaveSaysWhatTheFilesDecimalsLose) {
    const std::string file = ScratchFile("level.ini");
    const ChildResult r = RunTool(Board(115) + "set range 0.1 set comparator-level 0.0125 save " + file + " ADC");
    std::remove(file.c_str());
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "StartLevel=0.01 keeps start comparator level 0.0125 V as 0.01015625 V")) << r.err;
}

// A check lists its findings in the file's order, and a section the tool just wrote draws no
// note about keys a save writes only in some states.
TEST(Cli, CheckFindingsInLineOrderAndNoNoiseOnASavedFile) {
    const std::string lossy =
        WriteScratch("order.ini", "[ADC]\nChannelMask=0x3\nAcquiredSampleCounter=100000\nSampligRate=1\n");
    const ChildResult broken = RunTool(Board(116) + "check " + lossy + " ADC");
    std::remove(lossy.c_str());
    int last = 0;
    bool defaults = false;
    for (const std::string &line : Lines(broken.out)) {
        defaults = defaults || Has(line, "left to their defaults");
        const size_t at = line.find(": line ");
        if (at == std::string::npos) continue;
        EXPECT_FALSE(defaults) << "the note on defaults comes after the lines\n" << broken.out;
        const int n = std::atoi(line.c_str() + at + 7);
        EXPECT_GE(n, last) << broken.out;
        last = n;
    }
    EXPECT_EQ(last, 4) << broken.out;
    const std::string file = ScratchFile("written.ini");
    const ChildResult saved = RunTool(Board(116) + "set chan-mask 3 save " + file + " ADC check " + file + " ADC");
    std::remove(file.c_str());
    EXPECT_FALSE(Has(saved.out, "ExternalClockValue=")) << saved.out;
    EXPECT_TRUE(Has(saved.out, "loads as written")) << saved.out;
}

TEST(Cli, CheckLeavesTheBoardAsItWas) {
    const std::string file = WriteScratch("leave.ini", "[ADC]\nChannelMask=0x2\n");
    // The file's mask 2 differs from the 1 set first, so a check that left its trial values on the
    // board would make the final get print 0x2.
    const ChildResult r = RunTool(Board(111) + "set chan-mask 1 check " + file + " ADC get chan-mask");
    std::remove(file.c_str());
    // The set step's line reads "channel mask: requested 0x1", so this text can come just from the
    // get at the end.
    EXPECT_TRUE(Has(r.out, "channel mask: 0x1")) << r.out;
}

TEST(Cli, LoadRefusesAMissingSectionUnlessDefaultsAreAsked) {
    const std::string file = WriteScratch("load.ini", "[ADC]\nSampligRate=1e6\n");
    const ChildResult missing = RunTool(Board(112) + "load " + file + " NOPE show");
    const ChildResult defaults = RunTool(Board(112) + "--defaults load " + file + " NOPE");
    const ChildResult typo = RunTool(Board(112) + "load " + file + " ADC");
    const ChildResult strict = RunTool(Board(112) + "--strict load " + file + " ADC");
    std::remove(file.c_str());
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(Has(missing.err, "nothing loaded (--defaults applies them)")) << missing.err;
    // "input range" would be printed by the show step, so its absence proves that the failed load
    // ended the run.
    EXPECT_FALSE(Has(missing.out, "input range")) << "the run stops there";
    EXPECT_EQ(defaults.exit, 0) << defaults.err;
    EXPECT_TRUE(Has(defaults.err, "warning: no section [NOPE]")) << defaults.err;
    // An unknown key does not prevent the load, so the run ends with 0 and a warning; the same
    // command with --strict ends with 4.
    EXPECT_EQ(typo.exit, 0);
    EXPECT_TRUE(Has(typo.err, "warning: line 2: unknown key 'SampligRate'")) << typo.err;
    EXPECT_EQ(strict.exit, 4);
}

TEST(Cli, SaveSaysWhatWillNotSurviveAndWhyItFailed) {
    const std::string file = ScratchFile("lossy.ini");
    // The mask must not be 0 here, so that the count is really in use; 100000 then overflows the
    // sixteen-bit counter in the file and reads back as 100000 - 65536 = 34464.
    const ChildResult lossy = RunTool(Board(113) + "set chan-mask 3 set acq-count 100000 save " + file + " ADC");
    std::remove(file.c_str());
    EXPECT_EQ(lossy.exit, 0) << lossy.err;
    EXPECT_TRUE(Has(lossy.err, "warning: saved line")) << lossy.err;
    EXPECT_TRUE(Has(lossy.err, "AcquiredSampleCounter=100000 comes back as 34464")) << lossy.err;
    const ChildResult failed = RunTool(Board(113) + "save no-such-folder/x.ini ADC");
    EXPECT_EQ(failed.exit, 1);
    // The message and the folder are looked for separately, which leaves the tool free to print
    // the path in a longer form.
    EXPECT_TRUE(Has(failed.err, "cannot write ")) << failed.err;
    EXPECT_TRUE(Has(failed.err, "no-such-folder")) << failed.err;
}

TEST(Cli, DiffComparesSectionsAsTheBoardAppliesThem) {
    const std::string a = WriteScratch("a.ini", "[A]\nClockSource=0x81\nSamplingRate=120e6\n");
    // Section B writes the clock source as 129, which is 0x81, and asks for 110 MHz where A asks
    // for 120 MHz. The texts differ, but the board ends up alike, so a comparison of strings would
    // fail this test. Section C leads to a different rate.
    const std::string b = WriteScratch("b.ini", "[B]\nClockSource=129\nSamplingRate=1.1e8\n[C]\nSamplingRate=60e6\n");
    const ChildResult same = RunTool(Board(114) + "diff " + a + " A " + b + " B");
    const ChildResult differ = RunTool(Board(114) + "diff " + a + " A " + b + " C");
    std::remove(a.c_str());
    std::remove(b.c_str());
    EXPECT_EQ(same.exit, 0) << same.out;
    EXPECT_TRUE(Has(same.out, "the two sections program the board alike")) << same.out;
    // A difference is reported through exit 4, the code that findings of check and warnings under
    // --strict also use, so a script can tell it from an error.
    EXPECT_EQ(differ.exit, 4);
    EXPECT_TRUE(Has(differ.out, "SamplingRate: 120000000.00 -> 60000000.00")) << differ.out;
}

// ---- Setups that cannot work ----------------------------------------------------------------

struct SetupCase {
    const char *name;
    const char *args;
    int exit;
    const char *message; // on standard output or standard error
};

std::ostream &operator<<(std::ostream &o, const SetupCase &c) { return o << c.name; }

class Setup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(Setup, FailsNamingWhatIsMissing) {
    const SetupCase &c = GetParam();
    const ChildResult r = RunTool(Board(120) + c.args);
    EXPECT_EQ(r.exit, c.exit) << r.out << r.err;
    // Both streams are joined because info rows print their text as a result, while failures are
    // reported as errors.
    EXPECT_TRUE(Has(r.out + r.err, c.message)) << r.out << r.err;
}

// Exit 3 stands for a setup that cannot be used. The rows separate a library that is not found,
// one that loads but lacks the needed export, and one that has the entry points but refuses its
// options, since each needs a different remedy.
INSTANTIATE_TEST_SUITE_P(
    Cli, Setup,
    ::testing::Values(SetupCase{"NoAdcBlockInfo", "--adc-block none info", 3, "no ADC block (ID 0x5D)"},
                      SetupCase{"NoAdcBlockShow", "--adc-block none show", 3, "no ADC block (ID 0x5D)"},
                      SetupCase{"NoMainBlock", "--main-block none get rate", 3, "no main block (ID 1)"},
                      SetupCase{"SimulatedBoardSaidSo", "info", 0, "simulated (a fresh board for this run)"},
                      SetupCase{"BaseWithoutEntryPoints", "--base wynmivex info", 3,
                                "wynmivex is not a base-module library: it does not export mivex_base_open"},
                      SetupCase{"BaseMissing", "--base nosuchbase show", 3, "cannot find the library 'nosuchbase'"},
                      SetupCase{"BaseRefusesItsOptions", "--base mivexsim:bogus=1 show", 3,
                                "mivexsim could not open a base module: unknown simulator option 'bogus'"},
                      SetupCase{
                          "SimulatorAsLibrary", "--base mivexsim info", 0,
                          "SIMBASE, serial number 0x1001, from mivexsim, simulated (a fresh board for this run)"}),
    ::testing::PrintToStringParamName());

// A step's problem reads the same on standard error and in its JSON, and the setup's in both.
struct ProblemCase {
    const char *name;
    // A std::string and not a pointer, because the row with the 300-character path builds its
    // arguments at run time and the row must own them.
    std::string args;
    int exit;
    const char *message;
};

std::ostream &operator<<(std::ostream &o, const ProblemCase &c) { return o << c.name; }

class StepProblem : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(StepProblem, SaidAlikeAsTextAndAsJson) {
    const ProblemCase &c = GetParam();
    const ChildResult text = RunTool(Board(126) + c.args);
    const ChildResult json = RunTool(Board(127) + "--json " + c.args);
    EXPECT_EQ(text.exit, c.exit) << text.err;
    EXPECT_EQ(json.exit, c.exit) << json.err;
    // Copied, not referenced: the document JsonOf returns is a temporary that is gone at the end
    // of this statement.
    const JValue step = JsonOf(json)["steps"][0];
    const std::string setupFailure = step["setup"]["failure"].string;
    // A step's own error comes first and the setup's failure is used when there is none. With
    // neither, said is empty, and the next check fails.
    const std::string said = step.has("error") ? step["error"].string : setupFailure;
    EXPECT_TRUE(Has(said, c.message)) << json.out;
    // The whole JSON message must appear in the text run, not just the row's fragment, so the two
    // forms cannot drift apart in wording.
    EXPECT_TRUE(Has(text.out + text.err, said)) << text.out << text.err;
    EXPECT_EQ(step["exit"].number, c.exit) << json.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, StepProblem,
    ::testing::Values(ProblemCase{"NoUsableSubmodule", "--adc-block none describe", 3, "no usable submodule"},
                      ProblemCase{"ChannelOutOfRange", "set range 2 --ch 7", 2, "channel 7 is out of range"},
                      ProblemCase{"SettingsPathTooLong", "load " + std::string(300, 'f') + " ADC", 2,
                                  "file path or section name longer than"},
                      ProblemCase{"IdDataUnreadable", "--id-data no-such-id-data.hex info", 3,
                                  "cannot read no-such-id-data.hex"}),
    ::testing::PrintToStringParamName());

TEST(Cli, SimulatorNamedAsBaseShowsAsTheDefault) {
    const ChildResult builtIn = RunTool(Board(124) + "show");
    // to_string writes the serial number in decimal, so the option reads serial=8130685.
    const ChildResult library = RunTool("--base mivexsim:serial=" + std::to_string(0x7C1000 + 125) + " show");
    EXPECT_EQ(library.exit, 0) << library.err;
    // The outputs are compared whole, so any difference in how the two ways of opening the
    // simulator are shown fails here.
    EXPECT_EQ(library.out, builtIn.out);
}

TEST(Cli, PagesNamesTheLibraryItLookedFor) {
    const std::string params = WriteScratch("params.txt", "dlgtype=nosuchpages\n");
    const ChildResult r = RunTool(Board(123) + "--params " + params + " pages");
    std::remove(params.c_str());
    EXPECT_EQ(r.exit, 1);
    // The quote ends at the opening bracket, so what the tool prints inside it may differ between
    // platforms.
    EXPECT_TRUE(Has(r.err, "the property-page library 'nosuchpages' (")) << r.err;
    EXPECT_TRUE(Has(r.err, "did not load from ")) << r.err;
}

// ---- Conventions ----------------------------------------------------------------------------

TEST(Cli, HelpAndVersionFlags) {
    for (const char *flag : {"-h", "--help"}) {
        const ChildResult r = RunTool(flag);
        EXPECT_EQ(r.exit, 0) << flag;
        EXPECT_TRUE(Has(r.out, "usage: mivexctl")) << flag;
    }
    for (const char *flag : {"-V", "--version"}) {
        const ChildResult r = RunTool(Board(121) + flag);
        EXPECT_EQ(r.exit, 0) << flag << r.err;
        // Fixes the major version alone, so a minor release does not break the test.
        EXPECT_TRUE(Has(r.out, "mivexctl 1.")) << r.out;
        EXPECT_TRUE(Has(r.out, "driver version: 0x10000 0x0")) << r.out;
    }
}

struct DescribeCase {
    const char *name;
    const char *args;
    const char *line;
};

std::ostream &operator<<(std::ostream &o, const DescribeCase &c) { return o << c.name; }

class Describe : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(Describe, LegalValuesForTheInputKind) {
    const ChildResult r = RunTool(Board(122) + GetParam().args);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(Has(r.out, GetParam().line)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Describe,
    ::testing::Values(
        DescribeCase{"FixedGain", "describe gain", "a plain ratio: nominal range 0.5 V"},
        DescribeCase{"AmplifierGain", "--input-kind 1 describe gain", "legal:    -37 to 20 dB"},
        DescribeCase{"AttenuatorGain", "--input-kind 2 describe gain", "legal:    -4 to 20 dB"},
        DescribeCase{"FixedRangeKey", "describe range", "file key: InputRange%d"},
        DescribeCase{"GainRangeKey", "--input-kind 1 describe range", "file key: not saved on this input kind"},
        DescribeCase{"BiasOnAmplifier", "--input-kind 1 describe bias", "legal:    none on this input kind"},
        DescribeCase{"Codes", "describe rate", "commands: get 0xA0B, set 0xA0A"},
        DescribeCase{"RateLimits", "describe rate", "legal:    1 MHz to 400 MHz"},
        DescribeCase{"Current", "set range 2 --ch 1 describe range", "now:      ch 0 10 V, ch 1 2 V"},
        DescribeCase{"Names", "describe clock-source", "ext = 0x81 external clock input"}),
    ::testing::PrintToStringParamName());

// ---- The shell ------------------------------------------------------------------------------

TEST(Cli, JsonShellAnswersEachLineWithOneDocument) {
    const ChildResult r = RunTool(Board(130) + "--json shell", "get rate\nset rate oops\nraw 0xA20\nnames\n");
    // The third line fails too, with 1, so 2 shows that the first failure decides the exit code
    // and that the shell carries on after it.
    EXPECT_EQ(r.exit, 2) << "the first line that failed";
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    std::vector<JValue> docs(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string error;
        // ParseJson accepts just one value in the whole text, so two documents on one line, or
        // stray text beside one, fail here.
        ASSERT_TRUE(ParseJson(lines[i], &docs[i], &error)) << error << "\n" << lines[i];
    }
    EXPECT_EQ(docs[0]["steps"][0]["results"][0]["status"].string, "STATUS_OK");
    EXPECT_TRUE(Has(docs[1]["error"].string, "bad value 'oops' for rate")) << lines[1];
    EXPECT_EQ(docs[1]["exit"].number, 2);
    EXPECT_EQ(docs[2]["exit"].number, 1);
    EXPECT_EQ(docs[3]["exit"].number, 0);
}

TEST(Cli, ShellSwitchesTraceAndJson) {
    const ChildResult r =
        RunTool(Board(131) + "shell", "trace on\nset clock-source ext\ntrace off\njson on\nget rate\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "register accesses:")) << r.out;
    // The text is matched as raw bytes, so it fixes the order of the keys and the absence of
    // blanks as well as the switch to JSON.
    EXPECT_TRUE(Has(r.out, "{\"steps\":[{\"step\":\"get\"")) << r.out;
    EXPECT_FALSE(Has(r.out, "mivex>")) << "no prompt without a terminal\n" << r.out;
}

// The tool's table is the schema's rows with accessors: one each, a set exactly where the
// schema has a set command.
TEST(Cli, EverySchemaRowHasItsAccessors) {
    const std::vector<mivexctl::Setting> &table = mivexctl::Settings();
    ASSERT_EQ(table.size(), mivex::schema::Settings().size);
    for (const mivex::schema::Setting &row : mivex::schema::Settings()) {
        const mivexctl::Setting *s = mivexctl::FindSetting(row.name);
        ASSERT_NE(s, nullptr) << row.name;
        EXPECT_EQ(s->row, &row) << row.name;
        EXPECT_TRUE(s->get) << row.name;
        EXPECT_EQ(static_cast<bool>(s->set), row.setCode != 0) << row.name;
    }
    // The rules the tool's special cases key on belong to one row each.
    using mivex::schema::Rule;
    for (const Rule rule : {Rule::InputRange, Rule::Gain, Rule::Bias, Rule::ClockSource, Rule::ClockValue, Rule::Rate,
                            Rule::Master, Rule::ComparatorSource, Rule::StartLevel, Rule::StartBaseSource}) {
        const auto n =
            std::count_if(table.begin(), table.end(), [rule](const auto &s) { return mivexctl::Is(s, rule); });
        EXPECT_EQ(n, 1) << mivexctl::WithRule(rule).name;
    }
}

TEST(Cli, SuggestionsForTypos) {
    // make_pair turns the literals into plain pointers, giving the entries one common type despite
    // their different lengths, which the braced list needs. They cover a command, a setting and an
    // option.
    for (const auto &c :
         {std::make_pair("shwo", "did you mean 'show'?"), std::make_pair("set rnage 1", "did you mean 'range'?"),
          std::make_pair("--trase info", "did you mean '--trace'?")}) {
        const ChildResult r = RunTool(c.first);
        EXPECT_EQ(r.exit, 2);
        EXPECT_TRUE(Has(r.err, c.second)) << r.err;
    }
}

} // namespace
