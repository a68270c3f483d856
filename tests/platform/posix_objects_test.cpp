// Where the POSIX layer keeps its objects, and which ones it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/named_mutex.h"
#include "platform/named_object_posix.h"
#include "platform/shared_memory.h"
#include "platform_actions.h"

namespace mivex::test {
namespace {

using platform::NamedMutex;
using platform::NamedObjectFolder;
using platform::SharedMemory;

constexpr uid_t kNobody = 65534;

std::string BlockPath(const std::string &file) { return NamedObjectFolder() + "/mivex.s." + file; }
std::string MutexPath(const std::string &file) { return NamedObjectFolder() + "/mivex.m." + file; }

mode_t ModeOf(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PosixObjects, AreOwnerOnlyFilesNamedInsideTheUsersFolder) {
    const std::string id = std::to_string(getpid());
    SharedMemory block;
    ASSERT_TRUE(block.Open(("a/../b_" + id).c_str(), sizeof(TestBlock), InitTestBlock, "x", nullptr));
    NamedMutex mutex;
    ASSERT_TRUE(mutex.Open(("..\\m_" + id).c_str()));
    struct stat st;
    ASSERT_EQ(0, lstat(NamedObjectFolder().c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    EXPECT_EQ(geteuid(), st.st_uid);
    ASSERT_EQ(0, lstat(BlockPath("a%2F..%2Fb_" + id).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(geteuid(), st.st_uid);
    EXPECT_EQ(0600u, ModeOf(MutexPath("..%5Cm_" + id)));
    block.Close();
    mutex.Close();
    EXPECT_NE(0, lstat(BlockPath("a%2F..%2Fb_" + id).c_str(), &st));
    EXPECT_NE(0, lstat(MutexPath("..%5Cm_" + id).c_str(), &st));
}

// A file under an object's name that is not an owner-only file of this user with one link is
// never mapped (through a hard link it could be any file of the user's), and is left alone.
TEST(PosixObjects, RefusesObjectsThatAreNotOwnerOnlySingleFiles) {
    struct Plant {
        const char *name;
        mode_t mode;
        bool hardLink; // a second name, outside the folder, for the same file
        bool symlink;  // the object's name is a link to the file
        bool foreign;  // owned by another user (root only)
    };
    const Plant plants[] = {
        {"readable", 0644, false, false, false},
        {"linked", 0600, true, false, false},
        {"symlink", 0600, false, true, false},
        {"foreign", 0600, false, false, true},
    };
    const std::string text = "not a mutex, not a block\n";
    for (const Plant &p : plants) {
        SCOPED_TRACE(p.name);
        if (p.foreign && geteuid() != 0) continue;
        const std::string name = UniqueName(p.name);
        const std::string outside = "/dev/shm/pt_target_" + name;
        SharedMemory probe;
        ASSERT_TRUE(probe.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "x", nullptr)) << "the folder exists";
        probe.Close();
        const std::string file = p.hardLink || p.symlink ? outside : BlockPath(name);
        const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ssize_t(text.size()), write(fd, text.data(), text.size()));
        ASSERT_EQ(0, ftruncate(fd, 4096));
        ASSERT_EQ(0, fchmod(fd, p.mode));
        if (p.foreign) {
            ASSERT_EQ(0, fchown(fd, kNobody, kNobody));
        }
        close(fd);
        if (p.hardLink) {
            ASSERT_EQ(0, link(outside.c_str(), BlockPath(name).c_str()));
        }
        if (p.symlink) {
            ASSERT_EQ(0, symlink(outside.c_str(), BlockPath(name).c_str()));
        }

        SharedMemory block;
        EXPECT_FALSE(block.Open(name.c_str(), sizeof(TestBlock), InitTestBlock, "x", nullptr));
        std::string head(text.size(), '\0');
        const int again = open(file.c_str(), O_RDONLY);
        ASSERT_GE(again, 0);
        EXPECT_EQ(ssize_t(text.size()), read(again, &head[0], head.size()));
        close(again);
        EXPECT_EQ(text, head) << "a refused object is left alone";
        struct stat st {};
        EXPECT_EQ(0, lstat(BlockPath(name).c_str(), &st));
        unlink(BlockPath(name).c_str());
        unlink(outside.c_str());
    }
}

} // namespace
} // namespace mivex::test
