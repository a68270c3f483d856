// The board's settings section: the generic pass first, then the board keys.
#include <functional>

#include "settings_fixture.h"

namespace mivex::test {
namespace {

constexpr char kSection[] = "MIVEX";
constexpr uint32_t kKinds[] = {0, 1, 2};

std::string Section(const std::string &body) { return std::string("[") + kSection + "]\n" + body; }

TEST_F(SettingsTest, BoardEmptySectionAppliesBothPassesOfDefaults) {
    for (uint32_t kind : kKinds) {
        SCOPED_TRACE(kind);
        Rig rig(ServiceKind::Board, kind);
        CAdcSrv &srv = rig.srv();
        ASSERT_EQ(rig.Load(PathOf("missing.ini"), kSection), STATUS_OK);
        uint32_t source = 0, inv = 7;
        srv.GetClkSource(rig.m(), &source);
        EXPECT_EQ(source, 0x81u);
        EXPECT_EQ(uint32_t{rig.params().ExtClk}, 120000000u);
        double clock = 0, rate = 0;
        srv.GetClkValue(rig.m(), source, &clock);
        EXPECT_DOUBLE_EQ(clock, 120000000.0);
        srv.GetRate(rig.m(), &rate, clock);
        EXPECT_DOUBLE_EQ(rate, 120000000.0) << "the nearest rate to 100 MHz";
        srv.GetClkInv(rig.m(), &inv);
        EXPECT_EQ(inv, 0u);
        EXPECT_EQ((rig.AdcReg(23) >> 8) & 1, 0u);
        EXPECT_EQ(uint32_t{rig.params().BaseExtClk}, 100000u) << "from the generic pass";
        MivexStartMode start{};
        srv.GetStartMode(rig.m(), &start);
        EXPECT_EQ(start.comparatorSource, 3u);
        EXPECT_EQ(start.inverting, 0);
        EXPECT_EQ(start.base.startMode, 1);

        // The per-channel defaults are what the operations make of 0.5 (range or dB).
        Rig manual(ServiceKind::Board, kind);
        for (uint32_t ch = 0; ch < 2; ++ch) {
            double half = 0.5;
            if (kind == 0)
                manual.srv().SetInpRange(manual.m(), &half, ch);
            else
                manual.srv().SetGain(manual.m(), &half, ch);
            double loaded = 0, expected = 0;
            srv.GetGain(rig.m(), &loaded, ch);
            manual.srv().GetGain(manual.m(), &expected, ch);
            EXPECT_DOUBLE_EQ(loaded, expected) << "channel " << ch;
        }
    }
}

TEST_F(SettingsTest, BoardClockIsAppliedInTwoPasses) {
    Rig rig(ServiceKind::Board);
    const std::string path = PathOf("clock.ini");
    WriteFile(path, Section("ClockSource=2\n"));
    ASSERT_EQ(rig.Load(path, kSection), STATUS_OK);
    uint32_t source = 0;
    rig.srv().GetClkSource(rig.m(), &source);
    EXPECT_EQ(source, 2u);
    EXPECT_EQ(uint32_t{rig.params().ExtClk}, 120000000u);
    EXPECT_EQ(uint32_t{rig.params().BaseExtClk}, 100000u);
}

TEST_F(SettingsTest, BoardWritesItsKeysUnderTheirConditions) {
    for (uint32_t kind : kKinds) {
        SCOPED_TRACE(kind);
        const std::string path = PathOf("kinds.ini");
        WriteFile(path, Section("ExternalClockValue=1.00\n"));
        Rig rig(ServiceKind::Board, kind);
        rig.srv().SetClkSource(rig.m(), 1);
        ASSERT_EQ(rig.Save(path, kSection), STATUS_OK);
        ExpectKeys(path, kSection,
                   {{"ClockSource", "0x1"},
                    {"ExternalClockValue", "1.00"}, // left as it was
                    {"CodeType", "1"},              // from the parameter block
                    {"StartClkSl", "0"},
                    {"StartSource", "0"}});
        EXPECT_NE(IniGet(path, kSection, "GainTuning1"), "(absent)");
        // The generic pass writes range and bias for every kind; the board pass adds dB gains
        // for the kinds whose gain is set in decibels.
        EXPECT_NE(IniGet(path, kSection, "InputRange1"), "(absent)");
        EXPECT_NE(IniGet(path, kSection, "Bias1"), "(absent)");
        EXPECT_EQ(IniGet(path, kSection, "GainDB0") != "(absent)", kind != 0);

        rig.srv().SetClkSource(rig.m(), 0x81);
        double clock = 50000000.4;
        rig.srv().SetClkValue(rig.m(), 0x81, &clock);
        ASSERT_EQ(rig.Save(path, kSection), STATUS_OK);
        EXPECT_EQ(IniGet(path, kSection, "ClockSource"), "0x81");
        EXPECT_EQ(IniGet(path, kSection, "ExternalClockValue"), "50000000.00");
    }
}

TEST_F(SettingsTest, BoardMasterModeThreeIsStoredAsOne) {
    const std::pair<uint32_t, const char *> cases[] = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "1"}};
    for (const auto &[mode, text] : cases) {
        Rig rig(ServiceKind::Board);
        rig.srv().SetMaster(rig.m(), mode);
        uint32_t got = 0;
        rig.srv().GetMaster(rig.m(), &got);
        ASSERT_EQ(got, mode);
        const std::string path = PathOf("master.ini");
        ASSERT_EQ(rig.Save(path, kSection), STATUS_OK);
        EXPECT_EQ(IniGet(path, kSection, "MasterMode"), text) << mode;
    }
}

TEST_F(SettingsTest, BoardGainKeys) {
    Rig rig(ServiceKind::Board, 1);
    rig.params().Gain[0] = 11.6;
    const std::string path = PathOf("gain.ini");
    ASSERT_EQ(rig.Save(path, kSection), STATUS_OK);
    EXPECT_EQ(IniGet(path, kSection, "GainDB0"), "12.0000");

    // A key with an empty value leaves the gain; a missing key applies 0.5 dB.
    WriteFile(path, Section("GainDB0=\nGainDB1=\t\t\t\n"));
    Rig empty(ServiceKind::Board, 1);
    Rig missing(ServiceKind::Board, 1);
    const double before[2] = {empty.params().Gain[0], empty.params().Gain[1]};
    ASSERT_EQ(empty.Load(path, kSection), STATUS_OK);
    ASSERT_EQ(missing.Load(PathOf("none.ini"), kSection), STATUS_OK);
    for (uint32_t ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(double{empty.params().Gain[ch]}, before[ch]);
        EXPECT_NE(double{missing.params().Gain[ch]}, before[ch]);
    }
}

TEST_F(SettingsTest, BoardRoundTripForEachInputKind) {
    const std::string source = PathOf("source.ini");
    WriteFile(source, Section("MasterMode=1\nChannelMask=0x3\nClockSource=0x81\nExternalClockValue=80000000\n"
                              "SamplingRate=20000000\nClockInv=1\nStartClkSl=1\nDataFormat=1\n"
                              "InputRange0=1.0\nInputRange1=2.0\nGainDB0=6\nGainDB1=-3\nBias0=0.01\n"
                              "GainTuning0=0.5\nGainTuning1=-0.25\nStartSource=1\nStartInverting=1\n"
                              "StartLevel=0.1\nStartBaseSource=0\nReStart=1\nPreTriggerSamples=32\n"
                              "StartDelayEnable=1\nStartDelayCounter=64\n"));
    for (uint32_t kind : kKinds) {
        SCOPED_TRACE(kind);
        Rig first(ServiceKind::Board, kind);
        ASSERT_EQ(first.Load(source, kSection), STATUS_OK);
        const std::string saved = PathOf("saved.ini");
        const std::string again = PathOf("again.ini");
        ASSERT_EQ(first.Save(saved, kSection), STATUS_OK);
        Rig second(ServiceKind::Board, kind);
        ASSERT_EQ(second.Load(saved, kSection), STATUS_OK);
        ASSERT_EQ(second.Save(again, kSection), STATUS_OK);
        // On the attenuator the generic pass states its bias against the range before the board
        // pass sets the gain, so that key alone moves from save to save.
        const auto kept = [kind](std::string text) {
            if (kind != 2) return text;
            std::string out;
            for (size_t at = 0, end = 0; at < text.size(); at = end + 1) {
                end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                if (text.compare(at, 4, "Bias") != 0) out += text.substr(at, end - at) + "\n";
            }
            return out;
        };
        EXPECT_EQ(kept(ReadFile(saved)), kept(ReadFile(again)));
        EXPECT_EQ(first.Registers(), second.Registers());
        EXPECT_EQ(uint32_t{first.params().ExtClk}, uint32_t{second.params().ExtClk});
        EXPECT_EQ(IniGet(saved, kSection, "ClockSource"), "0x81");
        EXPECT_EQ(IniGet(saved, kSection, "StartClkSl"), "1");
        EXPECT_EQ(IniGet(saved, kSection, "ClockInv"), "1");
        std::filesystem::remove(saved);
        std::filesystem::remove(again);
    }
}

TEST_F(SettingsTest, BoardFailedSaveIsReported) {
    Rig rig(ServiceKind::Board);
    const std::string folder = PathOf("folder.ini");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(rig.Save(folder, kSection), STATUS_FAILED);
    EXPECT_EQ(rig.Load(folder, kSection), STATUS_OK);
}

} // namespace
} // namespace mivex::test
