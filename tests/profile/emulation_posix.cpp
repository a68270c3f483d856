// What the emulation adds to the kernel's behaviour: untouched lines and line ends kept byte
// for byte, one atomic commit at Flush, permission bits kept, a failed commit losing nothing.
#include "platform/profile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fork_child.h"
#include "temp_folder.h"

namespace mivex::test {
namespace {

using platform::Profile;

class Emulation : public TempDirTest {
protected:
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

// A file-size limit below the new content stands in for a full disk; it is checked before
// writing, so the saving process is not killed by SIGXFSZ.
TEST_F(Emulation, FailedCommitLeavesTheOldFile) {
    const std::string path = PathOf("full.ini");
    const std::string old = "[S]\n\nk=1 ; old\n";
    WriteFile(path, old);
    const int code = RunInChild([&path] {
        struct rlimit small {};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 64;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 2;
        Profile p(path.c_str(), Profile::Access::Save);
        if (!p.WriteString("S", "big", std::string(200, 'x').c_str())) return 3;
        if (p.Flush()) return 4;
        return p.Flush() ? 5 : 0; // a failed commit stays failed
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file left behind";
}

// The link stays a link; its target is replaced in its own folder.
TEST_F(Emulation, SymbolicLinkKeepsPointingToTheSavedFile) {
    std::filesystem::create_directories(dir_ / "links");
    std::filesystem::create_directories(dir_ / "files");
    const std::string target = PathOf("files/target.ini"), link = PathOf("links/settings.ini");
    WriteFile(target, "[S]\nk=1\n");
    std::filesystem::create_symlink(target, link);
    {
        Profile p(link.c_str(), Profile::Access::Save);
        EXPECT_TRUE(p.WriteString("S", "k", "2"));
        EXPECT_TRUE(p.Flush());
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "[S]\nk=2\n");
    size_t files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir_)) files += entry.is_directory() ? 0 : 1;
    EXPECT_EQ(files, 2u) << "the link and its target, nothing else";
}

// A save never gives a file another owner: another user's file, in a folder anyone may write,
// is not replaced by a saver who may not write it in place; root's save keeps the owner.
TEST_F(Emulation, AnotherUsersFileKeepsItsOwnerAndContent) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    constexpr uid_t kNobody = 65534;
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    const std::string mine = PathOf("root.ini"), theirs = PathOf("nobody.ini");
    WriteFile(mine, "[S]\nk=1\n");
    chmod(mine.c_str(), 0666);
    WriteFile(theirs, "[S]\nk=1\n");
    ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
    const RunAs nobody{kNobody, kNobody};
    const int code = RunInChild(
        [&mine] {
            Profile p(mine.c_str(), Profile::Access::Save);
            p.WriteString("S", "k", "2");
            return p.Flush() ? 1 : 0;
        },
        &nobody);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(mine), "[S]\nk=1\n");
    struct stat st {};
    ASSERT_EQ(stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    {
        Profile p(theirs.c_str(), Profile::Access::Save);
        EXPECT_TRUE(p.WriteString("S", "k", "2"));
        EXPECT_TRUE(p.Flush());
    }
    ASSERT_EQ(stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(ReadFile(theirs), "[S]\nk=2\n");
}

// Keys built to share their length and first and last bytes: load and save take time in
// proportion to the file, within a bound far below what a quadratic index took for this file.
TEST_F(Emulation, KeysBuiltAlikeNeitherStallLoadNorSave) {
    const std::string path = PathOf("alike.ini");
    std::string text = "[S]\n";
    constexpr int kKeys = 65535;
    for (int i = 0; i < kKeys; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Samp%05dRate", i);
        text += std::string(key) + "=1\n";
    }
    WriteFile(path, text);
    const int code = RunInChild(
        [&path] {
            Profile p(path.c_str(), Profile::Access::Save);
            char buf[16];
            for (int i = 0; i < 60; ++i) {
                const std::string key = "Samp" + std::to_string(70000 + i) + "Rate";
                p.GetString("S", key.c_str(), "0", buf, sizeof buf);
                if (!p.WriteString("S", key.c_str(), "2")) return 2;
            }
            return p.Flush() ? 0 : 3;
        },
        nullptr, std::chrono::seconds(20));
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace mivex::test
