#include "platform_actions.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "platform/named_mutex.h"
#include "platform/profile.h"
#include "platform/shared_memory.h"
#include "process.h"

namespace mivex::test {

using platform::NamedMutex;
using platform::Profile;
using platform::SharedMemory;

void InitTestBlock(void *view, uint32_t, const void *context) {
    std::strncpy(static_cast<TestBlock *>(view)->text, static_cast<const char *>(context), sizeof TestBlock::text - 1);
}

std::string UniqueName(const std::string &tag) { return "pt_" + tag + "_" + std::to_string(ProcessId()); }

namespace {

// Reports "created" or the text it found, then leaves its marker in the block.
int OpenBlock(const std::vector<std::string> &args) {
    SharedMemory memory;
    bool created = false;
    if (!memory.Open(args.at(0).c_str(), sizeof(TestBlock), InitTestBlock, "child", &created)) return 2;
    TestBlock *block = static_cast<TestBlock *>(memory.View());
    TellParent(created ? "created" : block->text);
    block->marker = kChildMarker;
    return 0;
}

int HoldBlock(const std::vector<std::string> &args) {
    SharedMemory memory;
    bool created = false;
    if (!memory.Open(args.at(0).c_str(), sizeof(TestBlock), InitTestBlock, "child", &created)) return 2;
    TellParent(created ? "created" : "opened");
    HangForever();
}

int HoldMutex(const std::vector<std::string> &args) {
    NamedMutex mutex;
    if (!mutex.Open(args.at(0).c_str())) return 2;
    mutex.Lock();
    TellParent("locked");
    HangForever();
}

int LockOnce(const std::vector<std::string> &args) {
    NamedMutex mutex;
    if (!mutex.Open(args.at(0).c_str())) return 2;
    mutex.Lock();
    mutex.Unlock();
    return 0;
}

// Increments the block's counter under the mutex with a gap between read and write, so that
// increments are lost unless every process meets the same mutex.
int Count(const std::vector<std::string> &args) {
    NamedMutex mutex;
    SharedMemory memory;
    if (!mutex.Open(args.at(0).c_str()) ||
        !memory.Open(args.at(1).c_str(), sizeof(TestBlock), InitTestBlock, "count", nullptr))
        return 2;
    volatile uint32_t *counter = &static_cast<TestBlock *>(memory.View())->counter;
    const int iterations = std::stoi(args.at(2));
    for (int i = 0; i < iterations; ++i) {
        mutex.Lock();
        const uint32_t seen = *counter;
        for (volatile int gap = 0; gap < 200; gap = gap + 1) {
        }
        *counter = seen + 1;
        mutex.Unlock();
    }
    return 0;
}

// Saves one key of its section `rounds` times, each save checking first that the key still
// holds what this process saved last: a concurrent save of another section that lost it shows
// here. Starts once the file `go` exists; reports how many values were lost.
int SaveRounds(const std::vector<std::string> &args) {
    const std::string &path = args.at(0), &section = args.at(1), &go = args.at(3);
    const int rounds = std::stoi(args.at(2));
    TellParent("ready");
    while (!std::ifstream(go)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int lost = 0;
    for (int i = 1; i <= rounds; ++i) {
        Profile ini(path.c_str(), Profile::Access::Save);
        char seen[32];
        ini.GetString(section.c_str(), "n", "0", seen, sizeof seen);
        if (std::strtol(seen, nullptr, 10) != i - 1) ++lost;
        if (!ini.WriteString(section.c_str(), "n", std::to_string(i).c_str()) || !ini.Flush()) return 3;
    }
    TellParent("lost " + std::to_string(lost));
    return 0;
}

// Saves one section over and over, until killed.
int SaveForever(const std::vector<std::string> &args) {
    TellParent("saving");
    for (uint32_t i = 1;; ++i) {
        Profile ini(args.at(0).c_str(), Profile::Access::Save);
        ini.WriteString(kSaverSection, "n", std::to_string(i).c_str());
        ini.WriteString(kSaverSection, "tail", SaverTail().c_str());
        ini.Flush();
    }
}

} // namespace

std::string SaverTail() { return std::string(200, 'x'); }

const ChildAction kChildActions[] = {
    {"open_block", OpenBlock}, {"hold_block", HoldBlock},   {"hold_mutex", HoldMutex},     {"lock_once", LockOnce},
    {"count", Count},          {"save_rounds", SaveRounds}, {"save_forever", SaveForever},
};
const size_t kChildActionCount = sizeof kChildActions / sizeof kChildActions[0];
const char kChildProgram[] = "platform_child.exe";

} // namespace mivex::test
