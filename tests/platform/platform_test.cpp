/*
 * Checks named mutexes, shared memory blocks and the escaping of object names, first within one
 * process and then between processes. The multi-process tests start a child with an action name
 * and arguments, and use the line it prints as the signal that it has reached a known state.
 * Parent and child meet only through the object name, which UniqueName makes from a tag and the
 * process ID. The killed-holder tests run twice, with the parent holding the object before the
 * kill or not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "child_process.h"
#include "platform/named_mutex.h"
#include "platform/object_name.h"
#include "platform/shared_memory.h"
#include "platform_actions.h"

namespace mivex::test {
namespace {

using platform::NamedMutex;
using platform::SafeObjectName;
using platform::SharedMemory;

TestBlock *BlockOf(const SharedMemory &m) { return static_cast<TestBlock *>(m.View()); }

struct NameCase {
    const char *name;
    const char *expected;
};

// Separators, control characters and the percent sign become a percent sign and two hex digits:
// '/' is 0x2F, so "a/b" gives "a%2Fb". Escaping the percent sign itself keeps a literal "a%2Fb"
// from turning into the same name.
TEST(SafeObjectName, KeepsOrdinaryNamesAndEscapesTheRest) {
    const NameCase cases[] = {
        {"mutex_ADCMIVEX_-1", "mutex_ADCMIVEX_-1"},
        {"fm_My Service.1_42", "fm_My Service.1_42"},
        {"a/b", "a%2Fb"},
        {"..\\x", "..%5Cx"},
        {"%", "%25"},
        {"Global\\x", "Global%5Cx"},
        {"t\x01\n\x7F", "t%01%0A%7F"},
        {"", ""},
    };
    for (const NameCase &c : cases) {
        char out[64];
        EXPECT_TRUE(SafeObjectName(c.name, out, sizeof out)) << c.name;
        EXPECT_STREQ(c.expected, out) << c.name;
    }
}

TEST(SafeObjectName, ReportsACutNameAndNeverSplitsAnEscape) {
    // Room for four characters and the terminator. After "ab" the escape "%2F" would need three
    // more, five in all, so the output stops at "ab" instead of keeping part of it.
    char out[5];
    EXPECT_FALSE(SafeObjectName("ab/cd", out, sizeof out));
    EXPECT_STREQ("ab", out);
    // With size 0 there is no room even for a terminator, so only the return value is checked.
    EXPECT_FALSE(SafeObjectName("abc", out, 0));
}

TEST(SharedMemory, RefusesMissingNameAndSize) {
    SharedMemory m;
    // Starts true so that the check below proves a failed Open clears it.
    bool created = true;
    EXPECT_FALSE(m.Open(nullptr, 16, InitTestBlock, "x", &created));
    EXPECT_FALSE(created);
    EXPECT_FALSE(m.Open("", 16, InitTestBlock, "x", nullptr));
    EXPECT_FALSE(m.Open(UniqueName("zero").c_str(), 0, InitTestBlock, "x", nullptr));
    EXPECT_EQ(nullptr, m.View());
    NamedMutex mutex;
    EXPECT_FALSE(mutex.Open(nullptr));
    EXPECT_FALSE(mutex.Open(""));
    // On a mutex that never opened, both calls must simply return.
    mutex.Lock();
    mutex.Unlock();
}

TEST(SharedMemory, OneNameIsOneBlockAndTheFirstOpenerFillsIt) {
    const std::string name = UniqueName("one");
    SharedMemory first;
    SharedMemory second;
    bool created = false;
    ASSERT_TRUE(first.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "first", &created));
    EXPECT_TRUE(created);
    ASSERT_TRUE(second.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "second", &created));
    EXPECT_FALSE(created);
    // The second opener passes its own text, but the initializer must not run again on an existing
    // block.
    EXPECT_STREQ("first", BlockOf(second)->text);
    BlockOf(first)->marker = 7;
    EXPECT_EQ(7u, BlockOf(second)->marker);
}

TEST(SharedMemory, IsFreshOnceEveryHolderClosed) {
    const std::string name = UniqueName("fresh");
    SharedMemory m;
    bool created = false;
    ASSERT_TRUE(m.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "old", &created));
    BlockOf(m)->marker = 7;
    // The only holder lets go, so the next Open under this name has to create a new block.
    m.Close();
    ASSERT_TRUE(m.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "new", &created));
    EXPECT_TRUE(created);
    EXPECT_STREQ("new", BlockOf(m)->text);
    // InitTestBlock writes only the text, so a zero marker shows that the new block's memory was
    // cleared and the 7 did not survive.
    EXPECT_EQ(0u, BlockOf(m)->marker);
}

TEST(SharedMemory, RefusesABlockSmallerThanAsked) {
    const std::string name = UniqueName("small");
    SharedMemory small;
    ASSERT_TRUE(small.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "s", nullptr));
    SharedMemory big;
    bool created = true;
    // Asks for 1 MiB where a block of a few bytes exists, far more than rounding up to a memory
    // page could cover.
    EXPECT_FALSE(big.Open(name.c_str(), 1u << 20, InitTestBlock, "b", &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(nullptr, big.View());
}

TEST(SharedMemory, HostileNamesAreDistinctObjects) {
    const char *const tags[] = {"a/b", "a%2Fb", "..\\x", "..%5Cx", "%", "Global\\y", "t\x01"};
    // Keeps every block open to the end: if two tags led to one object, the later Open would find
    // it and report created as false.
    std::vector<std::unique_ptr<SharedMemory>> open;
    for (const char *tag : tags) {
        open.push_back(std::make_unique<SharedMemory>());
        bool created = false;
        EXPECT_TRUE(open.back()->Open(UniqueName(tag).c_str(), sizeof(TestBlock), InitTestBlock, tag, &created)) << tag;
        EXPECT_TRUE(created) << tag;
    }
}

TEST(MultiProcess, ChildSeesTheParentsBlockAndItsWritesComeBack) {
    const std::string name = UniqueName("shared");
    SharedMemory m;
    bool created = false;
    ASSERT_TRUE(m.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "parent", &created));
    ASSERT_TRUE(created);
    Child child;
    ASSERT_TRUE(child.Start({"open_block", name}));
    // The child answers with the text it found, or "created" if it had to make the block, so this
    // shows it opened the parent's.
    EXPECT_EQ("parent", child.ReadLine());
    // The child sets the marker after printing its line, so the marker may be read only once it
    // has exited.
    EXPECT_EQ(0, child.Wait());
    EXPECT_EQ(kChildMarker, BlockOf(m)->marker);
    EXPECT_STREQ("parent", BlockOf(m)->text);
}

TEST(MultiProcess, BlockMadeByAChildThatClosedIsGone) {
    const std::string name = UniqueName("gone");
    Child child;
    ASSERT_TRUE(child.Start({"open_block", name}));
    EXPECT_EQ("created", child.ReadLine());
    ASSERT_EQ(0, child.Wait());
    SharedMemory m;
    bool created = false;
    ASSERT_TRUE(m.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "parent", &created));
    // Nobody held the block between the child's exit and this Open, so it is new and the child's
    // marker is gone.
    EXPECT_TRUE(created);
    EXPECT_EQ(0u, BlockOf(m)->marker);
}

TEST(MultiProcess, OneNameIsOneMutexAcrossProcesses) {
    const std::string mutexName = UniqueName("countlock");
    const std::string blockName = UniqueName("count");
    SharedMemory m;
    // Opened before the children start and held throughout, so the counter is not lost when one of
    // them closes the block.
    ASSERT_TRUE(m.Open(blockName.c_str(), sizeof(TestBlock), InitTestBlock, "count", nullptr));
    constexpr int kChildren = 4;
    constexpr int kIterations = 2000;
    Child children[kChildren];
    for (Child &c : children) ASSERT_TRUE(c.Start({"count", mutexName, blockName, std::to_string(kIterations)}));
    for (Child &c : children) EXPECT_EQ(0, c.Wait());
    // Four children adding 2000 each must give 8000; a lower total means two of them were inside
    // the lock at once.
    EXPECT_EQ(static_cast<uint32_t>(kChildren * kIterations), BlockOf(m)->counter);
}

// Whether the parent already holds the object open when the child that holds it is killed.
class KilledHolder : public ::testing::TestWithParam<bool> {};

TEST_P(KilledHolder, MutexGoesToTheNextWaiter) {
    const std::string name = UniqueName(GetParam() ? "deadlock_open" : "deadlock");
    NamedMutex mutex;
    if (GetParam()) {
        ASSERT_TRUE(mutex.Open(name.c_str()));
    }
    Child holder;
    ASSERT_TRUE(holder.Start({"hold_mutex", name}));
    // Waiting for this line makes sure the child owns the mutex when it is killed.
    ASSERT_EQ("locked", holder.ReadLine());
    holder.Kill();
    EXPECT_EQ(-1, holder.Wait());
    if (!GetParam()) {
        ASSERT_TRUE(mutex.Open(name.c_str()));
    }
    // Must return although the owner died without unlocking; otherwise the test hangs here.
    mutex.Lock();
    mutex.Unlock();
    // A further process then takes the lock, showing that the mutex still works for others after
    // the recovery.
    Child next;
    ASSERT_TRUE(next.Start({"lock_once", name}));
    EXPECT_EQ(0, next.Wait());
}

TEST_P(KilledHolder, BlockIsFreshOnceTheOthersClosed) {
    const std::string name = UniqueName(GetParam() ? "deadblock_open" : "deadblock");
    SharedMemory m;
    bool created = false;
    Child holder;
    ASSERT_TRUE(holder.Start({"hold_block", name}));
    // The child must be the creator, so that its text "child" marks the old block.
    ASSERT_EQ("created", holder.ReadLine());
    if (GetParam()) {
        ASSERT_TRUE(m.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "parent", &created));
        EXPECT_FALSE(created);
        EXPECT_STREQ("child", BlockOf(m)->text);
    }
    holder.Kill();
    EXPECT_EQ(-1, holder.Wait());
    // When the parent had joined the block, this drops the last hold on it. In the other case m
    // was not opened, and the child's death alone must have freed the name.
    m.Close();
    ASSERT_TRUE(m.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "parent", &created));
    EXPECT_TRUE(created);
    EXPECT_STREQ("parent", BlockOf(m)->text);
}

INSTANTIATE_TEST_SUITE_P(Parent, KilledHolder, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &i) {
    return std::string(i.param ? "HoldsItOpen" : "HoldsNothing");
});

} // namespace
} // namespace mivex::test
