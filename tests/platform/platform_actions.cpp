#include "platform_actions.h"

#include <cstring>

#include "child_process.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"
#include "process.h"

namespace mivex::test {

using platform::NamedMutex;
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

} // namespace

const ChildAction kChildActions[] = {
    {"open_block", OpenBlock}, {"hold_block", HoldBlock}, {"hold_mutex", HoldMutex},
    {"lock_once", LockOnce},   {"count", Count},
};
const size_t kChildActionCount = sizeof kChildActions / sizeof kChildActions[0];
const char kChildProgram[] = "platform_child.exe";

} // namespace mivex::test
