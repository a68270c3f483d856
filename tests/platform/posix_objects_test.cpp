// Where the POSIX layer keeps its objects, and which ones it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/named_mutex.h"
#include "platform/shared_memory.h"
#include "platform_actions.h"

namespace mivex::test {
namespace {

using platform::NamedMutex;
using platform::SharedMemory;

constexpr uid_t kNobody = 65534;

std::string BlockPath(const std::string &file) { return "/dev/shm/mivex.s." + file; }
std::string MutexPath(const std::string &file) { return "/dev/shm/mivex.m." + file; }

TEST(PosixObjects, AreOwnerOnlyFilesNamedInsideTheirFolder) {
    const std::string id = std::to_string(getpid());
    SharedMemory block;
    ASSERT_TRUE(block.Open(("a/../b_" + id).c_str(), sizeof(TestBlock), InitTestBlock, "x", nullptr));
    NamedMutex mutex;
    ASSERT_TRUE(mutex.Open(("..\\m_" + id).c_str()));
    struct stat st;
    ASSERT_EQ(0, lstat(BlockPath("a%2F..%2Fb_" + id).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(geteuid(), st.st_uid);
    ASSERT_EQ(0, lstat(MutexPath("..%5Cm_" + id).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    block.Close();
    mutex.Close();
    EXPECT_NE(0, lstat(BlockPath("a%2F..%2Fb_" + id).c_str(), &st));
    EXPECT_NE(0, lstat(MutexPath("..%5Cm_" + id).c_str(), &st));
}

// An object that another user planted under our name, or a link to elsewhere, is never used.
TEST(PosixObjects, RefusesForeignOwnedAndLinkedObjects) {
    const std::string name = UniqueName("planted");
    const std::string target = "/dev/shm/pt_target_" + std::to_string(getpid());
    const int fd = open(target.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, 4096));
    close(fd);
    ASSERT_EQ(0, symlink(target.c_str(), BlockPath(name).c_str()));
    SharedMemory block;
    EXPECT_FALSE(block.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "x", nullptr));
    unlink(BlockPath(name).c_str());

    if (geteuid() == 0) {
        for (const std::string &path : {BlockPath(name), MutexPath(name)}) {
            ASSERT_EQ(0, link(target.c_str(), path.c_str()));
        }
        ASSERT_EQ(0, chown(target.c_str(), kNobody, kNobody));
        EXPECT_FALSE(block.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "x", nullptr));
        NamedMutex mutex;
        EXPECT_FALSE(mutex.Open(name.c_str()));
        struct stat st;
        EXPECT_EQ(0, lstat(BlockPath(name).c_str(), &st)) << "a refused object is left alone";
        unlink(BlockPath(name).c_str());
        unlink(MutexPath(name).c_str());
    }
    unlink(target.c_str());
    if (geteuid() != 0) GTEST_SKIP() << "foreign ownership needs root to set up";
}

} // namespace
} // namespace mivex::test
