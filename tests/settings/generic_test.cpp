// The generic service's settings section: defaults, parsing, formats, kept comments, round trips.
#include <cmath>
#include <functional>

#include "settings_fixture.h"

namespace mivex::test {
namespace {

constexpr char kSection[] = "ADC0";

// A copy of the state a service shows after a load, so a case can check plain values without
// touching the rig. The two-element arrays hold channels 0 and 1, and counter holds the start
// delay, acquired sample and skip sample counters in that order, as the key names in the cases
// below show.
struct State {
    uint32_t master, mask, source, format, extClk, title, resist[2], coupling[2], filter[2];
    double rate, bias[2];
    AdcStartMode start;
    AdcPretrigMode pretrig;
    AdcCounter counter[3];
};

// Reads the state back through the service's getters, except the format, which comes from the
// simulated register, and the external clock, which comes from the parameter block. The struct
// starts zeroed, so a field that a getter leaves unwritten reads as 0 rather than as stack
// contents.
State Observe(Rig &r) {
    State s{};
    CAdcSrv &srv = r.srv();
    srv.GetMaster(r.m(), &s.master);
    srv.GetChanMask(r.m(), &s.mask);
    srv.GetClkSource(r.m(), &s.source);
    // GetRate takes the clock as an input, so the source must be read first, then the value of
    // that source, and only then the rate.
    double clock = 0;
    srv.GetClkValue(r.m(), s.source, &clock);
    srv.GetRate(r.m(), &s.rate, clock);
    // The low byte of ADC register 18 is the data format. The four bits above it hold the code
    // type, which the defaults test checks separately, so the mask keeps the two apart.
    s.format = r.AdcReg(18) & 0xFF;
    s.extClk = r.params().BaseExtClk;
    for (uint32_t ch = 0; ch < 2; ++ch) {
        srv.GetBias(r.m(), &s.bias[ch], ch);
        srv.GetInpResist(r.m(), &s.resist[ch], ch);
        srv.GetDcCoupling(r.m(), &s.coupling[ch], ch);
        srv.GetInpFilter(r.m(), &s.filter[ch], ch);
    }
    srv.GetStartMode(r.m(), &s.start);
    srv.GetPretrigMode(r.m(), &s.pretrig);
    for (uint32_t n = 0; n < 3; ++n) srv.GetCnt(r.m(), n, &s.counter[n]);
    srv.GetTitleData(r.m(), &s.title);
    return s;
}

TEST_F(SettingsTest, EmptySectionAppliesTheDefaults) {
    // The tested section is present but empty, and the next section sets ChannelMask to 3. A
    // lookup that ran on past the section's end would give a mask of 3 instead of the default 1.
    WriteFile(PathOf("empty.ini"), std::string("[") + kSection + "]\n[Other]\nChannelMask=0x3\n");
    // No file is written for missing.ini, so the loop holds an absent file and an empty section to
    // the same defaults, each on a new rig.
    for (const std::string &path : {PathOf("missing.ini"), PathOf("empty.ini")}) {
        Rig rig(ServiceKind::Generic);
        ASSERT_EQ(rig.Load(path, kSection), STATUS_OK);
        const State s = Observe(rig);
        EXPECT_EQ(s.master, 1u);
        EXPECT_EQ(s.mask, 1u);
        EXPECT_EQ(s.source, 1u);
        EXPECT_EQ(s.extClk, 100000u);
        EXPECT_DOUBLE_EQ(s.rate, 100000.0);
        EXPECT_EQ(s.format, 0u);
        EXPECT_EQ((rig.AdcReg(18) >> 8) & 0xF, 0u) << "code type";
        for (uint32_t ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(s.bias[ch], 0.0, 1e-12);
            EXPECT_EQ(s.resist[ch], 1u);
            EXPECT_EQ(s.coupling[ch], 1u);
            EXPECT_EQ(s.filter[ch], 1u);
        }
        EXPECT_EQ(s.start.startSource, 0);
        EXPECT_EQ(s.start.startMode, 1);
        EXPECT_EQ(s.start.stopSource, 0);
        EXPECT_EQ(s.start.restart, 0);
        EXPECT_EQ(s.pretrig.enable, 0);
        // The pre-trigger size has a default of 8 even though the mode itself is off, so a zero
        // here would mean the default was skipped.
        EXPECT_EQ(s.pretrig.size, 8u);
        for (const AdcCounter &c : s.counter) {
            EXPECT_EQ(c.enable, 0);
            EXPECT_EQ(c.count, 0u);
        }
        EXPECT_EQ(s.title, 0u);
    }
}

// One settings fragment and the check of its effect. The section text has no header, and several
// keys are joined by line breaks. The unnamed namespace keeps this type apart from the different
// ParseCase in ini_values_test.cpp.
struct ParseCase {
    const char *section;
    std::function<void(const State &)> check;
};

TEST_F(SettingsTest, ValuesAreParsedAndScaled) {
    // Counts are given per channel but stored as words: samples * channels / samples per word.
    // Format 1 packs four samples in a word, so 100 samples on two channels become 100 * 2 / 4 =
    // 50. Format 0 packs two, so 70000 * 2 / 2 = 70000, which is cut to 16 bits: 70000 - 65536 =
    // 4464. A key that is present but holds no number gives 0, not the default, as StartMode=junk
    // shows against the default of 1.
    const ParseCase cases[] = {
        {"ChannelMask=0x3", [](const State &s) { EXPECT_EQ(s.mask, 3u); }},
        {"ChannelMask=3", [](const State &s) { EXPECT_EQ(s.mask, 3u); }},
        {"ChannelMask=010", [](const State &s) { EXPECT_EQ(s.mask, 8u); }},
        {"BaseExternalClockValue=99999.5", [](const State &s) { EXPECT_EQ(s.extClk, 100000u); }},
        {"BaseExternalClockValue=99999.4", [](const State &s) { EXPECT_EQ(s.extClk, 99999u); }},
        {"DataFormat=1\nChannelMask=0x3\nPreTriggerSamples=100",
         [](const State &s) { EXPECT_EQ(s.pretrig.size, 50u); }},
        {"ChannelMask=0x3\nStartDelayCounter=40000", [](const State &s) { EXPECT_EQ(s.counter[0].count, 40000u); }},
        {"ChannelMask=0x3\nStartDelayCounter=70000", [](const State &s) { EXPECT_EQ(s.counter[0].count, 4464u); }},
        {"ChannelMask=0\nSkipSampleCounter=100\nSkipSampleEnable=1",
         [](const State &s) {
             // With an empty mask the scaling multiplies by zero channels, so 100 samples become 0
             // words. The enable flag is a separate key and stays set.
             EXPECT_EQ(s.counter[2].count, 0u);
             EXPECT_EQ(s.counter[2].enable, 1);
         }},
        {"InputResistance1=0\t\t\t;input resistance", [](const State &s) { EXPECT_EQ(s.resist[1], 0u); }},
        {"TitleData=0x10 ;hex", [](const State &s) { EXPECT_EQ(s.title, 16u); }},
        {"TitleData=4294967295", [](const State &s) { EXPECT_EQ(s.title, 0xFFFFFFFFu); }},
        {"StartMode=junk", [](const State &s) { EXPECT_EQ(s.start.startMode, 0); }},
        {"IsPreTriggerMode=3",
         [](const State &s) {
             // Mode 3 is unpacked into separate fields: enable and flagA are set while flagB stays
             // clear. The number itself is not kept in the structure.
             EXPECT_EQ(s.pretrig.enable, 1);
             EXPECT_EQ(s.pretrig.flagA, 1);
             EXPECT_EQ(s.pretrig.flagB, 0);
         }},
    };
    // The file path is reused, but every case gets a new rig. A value left by an earlier case
    // therefore cannot hide a key that was not applied.
    for (const ParseCase &c : cases) {
        const std::string path = PathOf("parse.ini");
        WriteFile(path, std::string("[") + kSection + "]\n" + c.section + "\n");
        Rig rig(ServiceKind::Generic);
        ASSERT_EQ(rig.Load(path, kSection), STATUS_OK);
        // The checks run inside lambdas, where a failure would point at the table row's expression
        // alone. The trace adds the settings text to the message.
        SCOPED_TRACE(c.section);
        c.check(Observe(rig));
    }
}

TEST_F(SettingsTest, WritesFormatsAndKeepsComments) {
    const std::string path = PathOf("formats.ini");
    // The old values differ from what the service will report, so a key that was not rewritten is
    // noticed. The comment "a;b" has a second semicolon to show that the first one starts the
    // comment and the rest belongs to it. The single space before it becomes three tabs on saving.
    WriteFile(path, std::string("[") + kSection +
                        "]\nMasterMode=0;master on/off\nDataFormat=7 ;a;b\n"
                        "BaseExternalClockValue=42.00\n[Other]\nChannelMask=0x7\n");
    Rig rig(ServiceKind::Generic);
    CAdcSrv &srv = rig.srv();
    srv.SetMaster(rig.m(), 1);
    srv.SetChanMask(rig.m(), 3);
    srv.SetClkSource(rig.m(), 2);
    double rate = 100000000.0;
    srv.SetRate(rig.m(), &rate, 2, 100000000.0);
    ASSERT_EQ(rig.Save(path, kSection), STATUS_OK);
    // The expected values come from the service's current state, not from the file: DataFormat
    // turns from 7 into 0. Nothing was loaded into this rig, so InpFilter1 is 0 here, while a load
    // without that key would have set it to 1.
    ExpectKeys(path, kSection,
               {{"MasterMode", "1\t\t\t;master on/off"},
                {"DataFormat", "0\t\t\t;a;b"},
                {"ChannelMask", "0x3"},
                {"ClockSource", "0x2"},
                {"BaseExternalClockValue", "42.00"}, // fixed sources leave it
                {"SamplingRate", "100000000.00"},
                {"InputRange0", "1.00"},
                {"InputRange1", "1.00"},
                // Without an input range the generic service cannot state a bias in volts.
                {"Bias0", "(absent)"},
                {"InpFilter1", "0"},
                {"TitleData", "0"}});
    // The same key name in another section must survive the save unchanged.
    EXPECT_EQ(IniGet(path, "Other", "ChannelMask"), "0x7");

    // Source 0 is the one change between the two saves, so a different clock value in the file
    // must come from it. The exact number is left open; the check is that the old 42.00 has been
    // replaced.
    srv.SetClkSource(rig.m(), 0);
    ASSERT_EQ(rig.Save(path, kSection), STATUS_OK);
    EXPECT_EQ(IniGet(path, kSection, "ClockSource"), "0x0");
    EXPECT_NE(IniGet(path, kSection, "BaseExternalClockValue"), "42.00") << "source 0 writes it";
}

// The words are what the counter holds, and the samples are the number expected in the file for
// the given format and mask.
struct CountCase {
    uint32_t format, mask, words, samples;
};

TEST_F(SettingsTest, WordsAreWrittenAsSamplesPerChannel) {
    // This is the reverse of the scaling on load: words * samples per word / channels. Format 0 on
    // one channel gives 8 * 2 / 1 = 16, format 1 on two channels gives 8 * 4 / 2 = 16, and 5 * 2 /
    // 3 = 3 drops the remainder.
    const CountCase cases[] = {
        {0, 0x1, 8, 16},
        {1, 0x3, 8, 16},
        {0, 0x7, 5, 3},
        {0, 0x0, 5, 10}, // no channel: unscaled by channels, never a division by zero
    };
    for (const CountCase &c : cases) {
        const std::string path = PathOf("counts.ini");
        Rig rig(ServiceKind::Generic);
        // Registers 16 and 18 are set directly in the simulated board, so the save has to take the
        // mask and format from the hardware state and no settings file is involved in the setup.
        rig.SetAdcReg(16, c.mask);
        rig.SetAdcReg(18, c.format);
        // The initialiser gives the enable flag, then the count. Index 1 in the next call selects
        // the counter saved under the AcquiredSample keys.
        AdcCounter cnt{1, c.words};
        rig.srv().SetCnt(rig.m(), 1, &cnt);
        ASSERT_EQ(rig.Save(path, kSection), STATUS_OK);
        EXPECT_EQ(IniGet(path, kSection, "AcquiredSampleCounter"), std::to_string(c.samples)) << c.mask;
        EXPECT_EQ(IniGet(path, kSection, "AcquiredSampleEnable"), "1");
    }
}

TEST_F(SettingsTest, RoundTripGivesTheSameFileAndRegisters) {
    const std::string source = PathOf("source.ini");
    // The source file is not compared with the saved one, because saving changes the notation:
    // 64000000 comes back as 64000000.00. The comparison is between the first and second save,
    // which must agree byte for byte. A bias of -0.1 has no exact binary form, so it also tests
    // that the printed value leads back to the same bias code.
    WriteFile(source, std::string("[") + kSection +
                          "]\nMasterMode=1\nChannelMask=0x3\nClockSource=3\nBaseExternalClockValue=64000000\n"
                          "SamplingRate=1000000\nDataFormat=2\nBias0=0.125\nBias1=-0.1\nInputResistance0=0\n"
                          "DcCoupling1=0\nInpFilter0=0\nStartBaseSource=2\nStartBaseInverting=1\nStopSource=3\n"
                          "ReStart=1\nIsPreTriggerMode=2\nPreTriggerSamples=64\nStartDelayEnable=1\n"
                          "StartDelayCounter=100\nAcquiredSampleEnable=1\nAcquiredSampleCounter=4096\n"
                          "SkipSampleCounter=8\nTitleEnable=1\nTitleSize=4\nTitleData=0x1234\n");
    Rig first(ServiceKind::Generic);
    ASSERT_EQ(first.Load(source, kSection), STATUS_OK);
    const std::string saved = PathOf("saved.ini");
    const std::string again = PathOf("again.ini");
    ASSERT_EQ(first.Save(saved, kSection), STATUS_OK);
    // The second rig has its own board and knows nothing but saved.ini, so a setting lost in the
    // first save shows up as a difference in its file or registers.
    Rig second(ServiceKind::Generic);
    ASSERT_EQ(second.Load(saved, kSection), STATUS_OK);
    ASSERT_EQ(second.Save(again, kSection), STATUS_OK);
    EXPECT_EQ(ReadFile(saved), ReadFile(again));
    EXPECT_EQ(first.Registers(), second.Registers());
    // Registers() reads simulated registers alone, so the values kept in the parameter block need
    // their own comparison.
    EXPECT_EQ(uint32_t{first.params().BaseExtClk}, uint32_t{second.params().BaseExtClk});
    EXPECT_EQ(first.params().BiasCode[0], second.params().BiasCode[0]);
    EXPECT_EQ(first.params().BiasCode[1], second.params().BiasCode[1]);
    // The file saved.ini did not exist before, so this value was written by the save under clock
    // source 3, unlike source 2 in the formats test, which leaves the key as it is.
    EXPECT_EQ(IniGet(saved, kSection, "BaseExternalClockValue"), "64000000.00");
    // The 64 samples pass through the conversion to words and back without loss.
    EXPECT_EQ(IniGet(saved, kSection, "PreTriggerSamples"), "64");
    EXPECT_EQ(IniGet(saved, kSection, "IsPreTriggerMode"), "2");
}

TEST_F(SettingsTest, FailedSaveIsReported) {
    Rig rig(ServiceKind::Generic);
    // A directory under the file's name cannot be opened for writing, and the next path has parent
    // folders that do not exist. Both must make the save fail, while a load treats the directory
    // like a missing file.
    const std::string folder = PathOf("folder.ini");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(rig.Save(folder, kSection), STATUS_FAILED);
    EXPECT_EQ(rig.Save(PathOf("no/such/dir.ini"), kSection), STATUS_FAILED);
    EXPECT_EQ(rig.Load(folder, kSection), STATUS_OK) << "an unreadable file applies the defaults";
    // The null cases call the service directly, because the rig's helpers take the path as a
    // std::string and copy the section text, so they cannot pass a null on.
    EXPECT_EQ(rig.srv().ReadSettings(rig.m(), nullptr, kSection), STATUS_BAD_ARG);
    EXPECT_EQ(rig.srv().WriteSettings(rig.m(), PathOf("x.ini").c_str(), nullptr), STATUS_BAD_ARG);
    // Here the command itself is valid but its argument block is null, which must be refused
    // before the path or section is read.
    uint32_t reply[2] = {0, 0};
    EXPECT_EQ(rig.srv().Dispatch(rig.m(), ADC_WRITE_SETTINGS, 0, nullptr, reply), STATUS_BAD_ARG);
}

// A section name no file line can hold would be saved nowhere: refused, for both services.
TEST_F(SettingsTest, SectionNameOnSeveralLinesIsRefused) {
    for (const ServiceKind kind : {ServiceKind::Generic, ServiceKind::Board}) {
        Rig rig(kind);
        const std::string path = PathOf("lines.ini");
        // The line break is tried in the middle, at the end and at the start of the name, with
        // both carriage return and line feed.
        for (const char *section : {"A\nB", "A\r", "\nA"}) EXPECT_EQ(rig.Save(path, section), STATUS_BAD_ARG);
        // The refusal has to come before the file is opened, so no empty file is left behind.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

} // namespace
} // namespace mivex::test
