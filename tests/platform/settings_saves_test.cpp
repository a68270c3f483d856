// Saves of one settings file by several processes: concurrent saves of different sections keep
// both, and a save killed at any moment leaves the old or the new file whole and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "child_process.h"
#include "ini_get.h"
#include "platform/profile.h"
#include "platform_actions.h"
#include "temp_folder.h"

namespace mivex::test {
namespace {

using platform::Profile;

constexpr int kKeepKeys = 50;

std::string KeepSection() {
    std::string text = "[Keep]\n";
    for (int k = 0; k < kKeepKeys; ++k) text += "k" + std::to_string(k) + "=" + std::to_string(k * 7) + "\n";
    return text;
}

using SettingsSaves = TempDirTest;

TEST_F(SettingsSaves, ConcurrentSavesOfDifferentSectionsKeepBoth) {
    const std::string path = PathOf("shared.ini"), go = PathOf("go");
    WriteFile(path, KeepSection());
    constexpr int kRounds = 100;
    Child a, b;
    ASSERT_TRUE(a.Start({"save_rounds", path, "A", std::to_string(kRounds), go}));
    ASSERT_TRUE(b.Start({"save_rounds", path, "B", std::to_string(kRounds), go}));
    ASSERT_EQ("ready", a.ReadLine());
    ASSERT_EQ("ready", b.ReadLine());
    WriteFile(go, "");
    EXPECT_EQ("lost 0", a.ReadLine());
    EXPECT_EQ("lost 0", b.ReadLine());
    EXPECT_EQ(0, a.Wait());
    EXPECT_EQ(0, b.Wait());
    EXPECT_EQ(std::to_string(kRounds), IniGet(path, "A", "n"));
    EXPECT_EQ(std::to_string(kRounds), IniGet(path, "B", "n"));
    EXPECT_EQ("343", IniGet(path, "Keep", "k49"));
}

// The saver's section comes last, its longest value at the very end, so that a cut file shows.
TEST_F(SettingsSaves, AKilledSaveLeavesTheOldOrTheNewFileWholeAndNoLeftovers) {
    const std::string path = PathOf("killed.ini");
    WriteFile(path, KeepSection() + "[Saver]\nn=0\ntail=" + SaverTail() + "\n");
#if defined(_WIN32)
    constexpr int kKills = 15, kMaxDelayMs = 150;
#else
    constexpr int kKills = 40, kMaxDelayMs = 20;
#endif
    std::mt19937 random(std::random_device{}());
    for (int kill = 0; kill < kKills; ++kill) {
        Child saver;
        ASSERT_TRUE(saver.Start({"save_forever", path}));
        ASSERT_EQ("saving", saver.ReadLine());
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % kMaxDelayMs));
        saver.Kill();
        saver.Wait();
        const std::string text = Lf(ReadFile(path));
        ASSERT_EQ(0u, text.find(KeepSection())) << "kill " << kill << ":\n" << text;
        const std::string n = IniGet(path, kSaverSection, "n");
        ASSERT_EQ(text, KeepSection() + "[Saver]\nn=" + n + "\ntail=" + SaverTail() + "\n") << "kill " << kill;
    }
    {
        Profile ini(path.c_str(), Profile::Access::Save);
        EXPECT_TRUE(ini.WriteString(kSaverSection, "n", "done"));
        EXPECT_TRUE(ini.Flush());
    }
    EXPECT_EQ(1u, FilesInFolder()) << "a later save removes what killed saves left";
}

} // namespace
} // namespace mivex::test
