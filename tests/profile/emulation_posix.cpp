// What the emulation adds to the kernel's behaviour: untouched lines and line ends kept byte
// for byte, one atomic commit at Flush, permission bits kept, a failed commit losing nothing.
#include "platform/profile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "temp_folder.h"

namespace mivex::test {
namespace {

using platform::Profile;

class Emulation : public TempDirTest {
protected:
    size_t FilesInFolder() const {
        size_t n = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir_)) {
            (void)entry;
            ++n;
        }
        return n;
    }
    static ino_t Inode(const std::string &path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_ino;
    }
};

TEST_F(Emulation, KeepsOtherLinesAndTheLineEndStyle) {
    struct Case {
        const char *before;
        const char *after;
    };
    const Case cases[] = {
        {"; top\n\n[Sec]\n  A  =  1  ;keep\n\n[ Other ]  x\n  odd = line\n",
         "; top\n\n[Sec]\nA=2\nnew=3\n\n[ Other ]  x\n  odd = line\n[Add]\nk=4\n"},
        {"; top\r\n\r\n[Sec]\r\nA=1\r\n\r\n[Other]\r\n",
         "; top\r\n\r\n[Sec]\r\nA=2\r\nnew=3\r\n\r\n[Other]\r\n[Add]\r\nk=4\r\n"},
        {"\xEF\xBB\xBF[Sec]\nA=1", "\xEF\xBB\xBF[Sec]\nA=2\nnew=3\n[Add]\nk=4\n"},
    };
    for (const Case &c : cases) {
        const std::string path = PathOf("keep.ini");
        WriteFile(path, c.before);
        Profile p(path.c_str(), Profile::Access::Save);
        EXPECT_TRUE(p.WriteString("Sec", "a", "2"));
        EXPECT_TRUE(p.WriteString("Sec", "new", "3"));
        EXPECT_TRUE(p.WriteString("Add", "k", "4"));
        EXPECT_TRUE(p.Flush());
        EXPECT_EQ(ReadFile(path), c.after);
    }
}

TEST_F(Emulation, CommitsOnceAtFlushByReplacingTheFile) {
    const std::string path = PathOf("atomic.ini");
    WriteFile(path, "[S]\nk=1\n");
    chmod(path.c_str(), 0640);
    const ino_t before = Inode(path);
    Profile p(path.c_str(), Profile::Access::Save);
    for (int i = 0; i < 60; ++i) EXPECT_TRUE(p.WriteString("S", ("k" + std::to_string(i)).c_str(), "v"));
    EXPECT_EQ(ReadFile(path), "[S]\nk=1\n");
    EXPECT_TRUE(p.Flush());
    EXPECT_NE(Inode(path), before);
    EXPECT_EQ(FilesInFolder(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const ino_t first = Inode(path);
    EXPECT_TRUE(p.Flush());
    EXPECT_EQ(Inode(path), first) << "nothing new to commit";
}

TEST_F(Emulation, NewFileTakesTheUsualPermissions) {
    const mode_t mask = umask(022);
    const std::string path = PathOf("fresh.ini");
    {
        Profile p(path.c_str(), Profile::Access::Save);
        EXPECT_TRUE(p.WriteString("S", "k", "1"));
        EXPECT_TRUE(p.Flush());
        EXPECT_TRUE(p.WriteString("S", "k", "2"));
        EXPECT_TRUE(p.Flush());
    }
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFile(path), "[S]\nk=2\n");
}

TEST_F(Emulation, FailedCommitLeavesTheOldFile) {
    const std::string path = PathOf("full.ini");
    const std::string old = "[S]\n\nk=1 ; old\n";
    WriteFile(path, old);
    // A file size limit below the new content stands in for a full disk.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool flushed = true;
    {
        Profile p(path.c_str(), Profile::Access::Save);
        EXPECT_TRUE(p.WriteString("S", "big", std::string(200, 'x').c_str()));
        flushed = p.Flush();
        EXPECT_FALSE(p.Flush()) << "a failed commit stays failed";
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(flushed);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file left behind";
}

TEST_F(Emulation, OversizedFileIsNeitherReadNorReplaced) {
    const std::string path = PathOf("oversized.ini");
    WriteFile(path, "[S]\nk=1\n");
    std::filesystem::resize_file(path, size_t{17} << 20);
    Profile p(path.c_str(), Profile::Access::Save);
    char buf[8];
    EXPECT_EQ(p.GetString("S", "k", "d", buf, sizeof buf), 1u);
    EXPECT_STREQ(buf, "d");
    EXPECT_FALSE(p.WriteString("S", "k", "2"));
    EXPECT_FALSE(p.Flush());
    EXPECT_EQ(std::filesystem::file_size(path), size_t{17} << 20);
    EXPECT_EQ(ReadFile(path).substr(0, 8), "[S]\nk=1\n");
}

} // namespace
} // namespace mivex::test
