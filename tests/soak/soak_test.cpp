#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_object_posix.h"
#include "soak_roles.h"

namespace mivex::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Bounds of every wait of the supervisor; a process that overruns one is stuck.
constexpr auto kPhaseLimit = seconds(60);
constexpr auto kReapLimit = seconds(20);
constexpr auto kProgressLimit = seconds(30);
constexpr uint32_t kCommandLimit = 20000000;

uint32_t SoakSeconds() {
    const char *text = std::getenv("MIVEX_SOAK_SECONDS");
    const unsigned long value = text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
    return value == 0 ? 10 : static_cast<uint32_t>(value < 3600 ? value : 3600);
}

// The named objects of this run's service in the user's object folder.
std::vector<std::string> NamedObjectsOf(const std::string &serviceAndSerial) {
    std::vector<std::string> found;
    DIR *dir = opendir(platform::NamedObjectFolder().c_str());
    if (dir == nullptr) return found;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("mivex.", 0) == 0 && name.find(serviceAndSerial) != std::string::npos) found.push_back(name);
    }
    closedir(dir);
    return found;
}

std::string Joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &n : names) text += n + " ";
    return text;
}

// The supervisor's child processes, one per slot; whatever is still running when this goes
// is killed and reaped.
class Crew {
public:
    explicit Crew(const Setting &s) : s_(s) {}
    ~Crew() {
        for (uint32_t i = 0; i < kSlots; ++i) Kill(i);
    }
    Crew(const Crew &) = delete;
    Crew &operator=(const Crew &) = delete;

    bool Start(uint32_t slot) {
        Slot &state = s_.control->slots[slot];
        state.busy.store(0);
        state.phase.store(Phase::Starting);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) _exit(slot == kKeeper ? RunKeeper(s_) : RunWorker(s_, slot));
        pids_[slot] = pid > 0 ? pid : 0;
        state.pid.store(pid);
        return pid > 0;
    }

    // The exit code once the process has gone, -1 when a signal ended it, -2 when it is still
    // running after `limit`.
    int Reap(uint32_t slot, Clock::duration limit) {
        if (pids_[slot] == 0) return -1;
        const auto end = Clock::now() + limit;
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pids_[slot], &status, WNOHANG);
            if (r == pids_[slot] || (r < 0 && errno != EINTR)) {
                pids_[slot] = 0;
                return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (Clock::now() > end) return -2;
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    // SIGKILL and reap; false when the process outlives even that.
    bool Kill(uint32_t slot) {
        if (pids_[slot] == 0) return true;
        kill(pids_[slot], SIGKILL);
        return Reap(slot, kReapLimit) != -2;
    }

    bool Running(uint32_t slot) const { return pids_[slot] != 0; }

private:
    const Setting &s_;
    pid_t pids_[kSlots] = {};
};

struct Unmap {
    void operator()(Control *c) const { munmap(c, sizeof(Control)); }
};
struct BoardClose {
    void operator()(SimBoard *b) const { sim_destroy(b); }
};

bool AwaitPhase(const Control &c, uint32_t slot, Phase atLeast, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (c.slots[slot].phase.load() < atLeast) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

uint32_t TotalCommands(const Control &c) {
    uint32_t total = 0;
    for (const Slot &s : c.slots) total += s.commands.load();
    return total;
}

std::string Describe(const Control &c, uint32_t slot) {
    const Slot &s = c.slots[slot];
    char text[160];
    std::snprintf(text, sizeof text, "slot %u (pid %d): %u failure(s), first: code 0x%08X, detail 0x%08X", slot,
                  static_cast<int>(s.pid.load()), s.failures.load(), s.failedCode.load(), s.failedDetail.load());
    return text;
}

// Eight processes command one service of one shared board while the supervisor kills and
// restarts them at random. The named mutex must keep every command's register accesses
// together (a kill in mid-command may cut one run short, nothing else may), no process may
// get stuck, the shared parameter block must read back whole, and the named objects must go
// once the last process has left.
class Soak : public ::testing::Test {
protected:
    // A failed run kills its processes, and the last one killed leaves the names behind.
    void TearDown() override {
        for (const std::string &name : NamedObjectsOf(objectSuffix))
            unlink((platform::NamedObjectFolder() + "/" + name).c_str());
    }

    const pid_t self = getpid();
    const std::string service = "SOAK" + std::to_string(self);
    const int32_t serial = static_cast<int32_t>(((static_cast<uint32_t>(self) & 0xFFFFFu) << 4) + 5u);
    const std::string objectSuffix = "_" + service + "_" + std::to_string(serial);
};

TEST_F(Soak, KilledWorkersLeaveTheSharedServiceSound) {
    const uint32_t soakSeconds = SoakSeconds();

    void *mapped = mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, mapped);
    const std::unique_ptr<Control, Unmap> control(new (mapped) Control{});
    control->deadlineSeconds.store(soakSeconds + 180);
    control->commandLimit.store(kCommandLimit);
    const std::string boardName = "soak_board_" + std::to_string(self);
    const std::unique_ptr<SimBoard, BoardClose> board(
        sim_open_shared(boardName.c_str(), static_cast<uint32_t>(serial), nullptr));
    ASSERT_NE(nullptr, board);
    const Setting setting{control.get(), board.get(), service};

    std::mt19937 random(static_cast<uint32_t>(self));
    uint32_t kills = 0;
    uint32_t midCommandKills = 0;
    uint32_t interleavings = 0;
    {
        Crew crew(setting);
        ASSERT_TRUE(crew.Start(kKeeper));
        ASSERT_TRUE(AwaitPhase(*control, kKeeper, Phase::Ready, kPhaseLimit)) << Describe(*control, kKeeper);
        ASSERT_EQ(0u, control->slots[kKeeper].failures.load()) << Describe(*control, kKeeper);
        ASSERT_EQ(2u, NamedObjectsOf(objectSuffix).size()) << Joined(NamedObjectsOf(objectSuffix));

        for (uint32_t i = 0; i < kWorkers; ++i) ASSERT_TRUE(crew.Start(i));
        for (uint32_t i = 0; i < kWorkers; ++i)
            ASSERT_TRUE(AwaitPhase(*control, i, Phase::Ready, kPhaseLimit)) << Describe(*control, i);
        sim_set_command_size(board.get(), kCommandSize);
        control->go.store(1);

        const auto end = Clock::now() + seconds(soakSeconds);
        uint32_t seenCommands = 0;
        auto lastProgress = Clock::now();
        while (Clock::now() < end) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 50000)(random)));
            const uint32_t victim = std::uniform_int_distribution<uint32_t>(0, kWorkers - 1)(random);
            ASSERT_TRUE(crew.Kill(victim)) << "worker " << victim << " outlived SIGKILL";
            ++kills;
            if (control->slots[victim].busy.load() != 0) ++midCommandKills;
            ASSERT_TRUE(crew.Start(victim));

            const uint32_t commands = TotalCommands(*control);
            if (commands != seenCommands) {
                seenCommands = commands;
                lastProgress = Clock::now();
            }
            ASSERT_LT(Clock::now() - lastProgress, kProgressLimit) << "no command completed: a process is stuck";
        }

        control->stop.store(1);
        for (uint32_t i = 0; i < kSlots; ++i)
            EXPECT_TRUE(AwaitPhase(*control, i, Phase::Quiet, kPhaseLimit))
                << "did not go quiet: " << Describe(*control, i);
        interleavings = sim_interleavings(board.get());
        control->verify.store(1);
        for (uint32_t i = 0; i < kSlots; ++i) {
            const int code = crew.Reap(i, kPhaseLimit);
            EXPECT_EQ(0, code) << (code == -2 ? "did not exit when told: " : "failed: ") << Describe(*control, i);
        }
    }

    const uint32_t commands = TotalCommands(*control);
    std::printf("soak: %u s, %u commands, %u kills (%u in a command), %u interleaving(s)\n", soakSeconds, commands,
                kills, midCommandKills, interleavings);
    EXPECT_GT(kills, 0u);
    EXPECT_GT(commands, kills);
    // Unserialised, these commands interleave hundreds of thousands of times in a run like this.
    EXPECT_LE(interleavings, midCommandKills) << "commands of different processes interleaved";
    const uint32_t finalClock = control->slots[kKeeper].finalClock.load();
    for (uint32_t i = 0; i < kSlots; ++i) {
        EXPECT_EQ(0u, control->slots[i].failures.load()) << Describe(*control, i);
        EXPECT_EQ(finalClock, control->slots[i].finalClock.load()) << "slot " << i << " read another block";
    }
    EXPECT_NE(0u, finalClock);
    EXPECT_TRUE(NamedObjectsOf(objectSuffix).empty()) << "left behind: " << Joined(NamedObjectsOf(objectSuffix));
}

} // namespace
} // namespace mivex::test
