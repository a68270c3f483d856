// The checked opener: only regular files within the bound are read, nothing that is not one
// blocks it, and no check creates a file. The library loaders check before they load.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "mivex/checked_file.hpp"
#include "mivex/loader.hpp"
#include "platform/dynlib.h"
#include "platform/profile.h"
#include "temp_folder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace mivex::test {
namespace {

namespace fs = std::filesystem;
using file::Outcome;

using CheckedFile = TempDirTest;

struct Case {
    const char *what;
    std::string path;
    Outcome outcome;
};

#if defined(_WIN32)
// A named pipe with a server waiting: opening it as a file would connect to that server.
class Fifo {
public:
    explicit Fifo(const std::string &) {
        path_ = "\\\\.\\pipe\\mivex-checked-" + std::to_string(GetCurrentProcessId());
        pipe_ = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);
    }
    ~Fifo() { CloseHandle(pipe_); }
    const std::string &path() const { return path_; }
    // A pipe that someone opened has no further free instance to report here.
    bool OpenedByAReader() { return false; }

private:
    std::string path_;
    HANDLE pipe_;
};
const char *const kDevice = "NUL";
#else
class Fifo {
public:
    explicit Fifo(const std::string &path) : path_(path) { mkfifo(path.c_str(), 0600); }
    const std::string &path() const { return path_; }
    // A writer opens without blocking only while a reader has the FIFO open; it then lets that
    // reader go.
    bool OpenedByAReader() {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        close(fd);
        return true;
    }

private:
    std::string path_;
};
const char *const kDevice = "/dev/zero";
#endif

// Runs `load` while watching the FIFO: true when the load opened it (and would have hung).
template <typename Load>
bool OpensTheFifo(Fifo &fifo, Load load) {
    std::atomic<bool> done{false}, opened{false};
    std::thread watch([&] {
        while (!done) {
            if (fifo.OpenedByAReader()) opened = true;
            std::this_thread::yield();
        }
    });
    load();
    done = true;
    watch.join();
    return opened;
}

TEST_F(CheckedFile, ReadsOnlyRegularFilesWithinTheBound) {
    const Fifo fifo(PathOf("fifo"));
    WriteFile(PathOf("plain.ini"), "[ADC]\nA=1\n");
    WriteFile(PathOf("large.ini"), "");
    fs::resize_file(PathOf("large.ini"), file::kMaxFileBytes + 1);
    WriteFile(PathOf("full.ini"), "");
    fs::resize_file(PathOf("full.ini"), file::kMaxFileBytes);
    fs::create_directory(PathOf("folder"));
    const Case cases[] = {
        {"a regular file", PathOf("plain.ini"), Outcome::Ok},
        {"a file of the bound's size", PathOf("full.ini"), Outcome::Ok},
        {"a file over the bound", PathOf("large.ini"), Outcome::TooLarge},
        {"a FIFO", fifo.path(), Outcome::NotRegular},
        {"a device", kDevice, Outcome::NotRegular},
        {"a folder", PathOf("folder"), Outcome::NotRegular},
        {"a missing file", PathOf("missing.ini"), Outcome::Missing},
    };
    for (const Case &c : cases) {
        std::string text = "untouched";
        const file::Checked read = file::ReadFile(c.path, &text);
        EXPECT_EQ(c.outcome, read.outcome) << c.what << ": " << read.error;
        EXPECT_EQ(c.outcome, file::CheckRegular(c.path).outcome) << c.what;
        if (read.ok()) {
            EXPECT_EQ(fs::file_size(c.path), text.size()) << c.what;
        } else {
            EXPECT_EQ("untouched", text) << c.what;
            EXPECT_NE(std::string::npos, read.error.find(c.path)) << c.what << ": " << read.error;
        }
    }
    std::string text;
    ASSERT_TRUE(file::ReadFile(PathOf("plain.ini"), &text).ok());
    EXPECT_EQ("[ADC]\nA=1\n", text);
}

TEST_F(CheckedFile, AWritabilityCheckCreatesNothing) {
    const Fifo fifo(PathOf("fifo"));
    WriteFile(PathOf("plain.ini"), "x");
    const size_t before = FilesInFolder();
    EXPECT_TRUE(file::CheckWritable(PathOf("plain.ini")).ok());
    EXPECT_TRUE(file::CheckWritable(PathOf("new.ini")).ok());
    EXPECT_EQ(Outcome::NotRegular, file::CheckWritable(fifo.path()).outcome);
    EXPECT_FALSE(file::CheckWritable(PathOf("no-folder/new.ini")).ok());
    EXPECT_EQ(Outcome::Missing, file::CheckRegular(PathOf("new.ini")).outcome);
    EXPECT_EQ(before, FilesInFolder());
    EXPECT_EQ("x", ReadFile(PathOf("plain.ini")));
}

// The driver takes library paths of up to 63 characters: the FIFO lies in a short folder.
TEST(CheckedLibrary, LoadersRefuseAFifoWithoutOpeningIt) {
    const std::string folder = MakeTempFolder("ld");
    Fifo fifo(folder + "/fifo");
    uintptr_t page = 0;
    EXPECT_FALSE(OpensTheFifo(fifo, [&] { page = platform::LoadLibraryByName(fifo.path().c_str()); }));
    EXPECT_FALSE(platform::LibraryLoaded(page));
    client::DynamicLibrary base;
    std::string error;
    EXPECT_FALSE(OpensTheFifo(fifo, [&] { base.LoadNamed(fifo.path(), "", &error); }));
    EXPECT_FALSE(base.loaded());
    EXPECT_NE(std::string::npos, error.find("not a regular file")) << error;
    EXPECT_FALSE(client::DynamicLibrary().LoadNamed(kDevice, "", &error));
    RemoveFolder(folder);
}

#if !defined(_WIN32)
// A FIFO under a library's file name in a folder of the search path the process started with.
TEST(CheckedLibrary, TheSystemSearchPassesOverAFifoInTheSearchPath) {
    const std::string folder = MakeTempFolder("ldpath");
    Fifo fifo(folder + "/libfifolib.so");
    const std::string helper = fs::read_symlink("/proc/self/exe").parent_path() / "load_by_name";
    std::string searchPath = "LD_LIBRARY_PATH=" + folder;
    char name[] = "fifolib";
    char *const args[] = {const_cast<char *>(helper.c_str()), name, nullptr};
    char *const env[] = {searchPath.data(), nullptr};
    int status = -1;
    EXPECT_FALSE(OpensTheFifo(fifo, [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            execve(helper.c_str(), args, env);
            _exit(3);
        }
        waitpid(pid, &status, 0);
    }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    RemoveFolder(folder);
}

// Symbolic links in a sticky world-writable folder owned by another user, as /tmp is: root
// plays every part, giving the folder and each link their owner with chown.
class SharedFolderLinks : public TempDirTest {
protected:
    static constexpr uid_t kFolderOwner = 23456, kStranger = 12345;
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to give links another owner";
        TempDirTest::SetUp();
        shared_ = PathOf("shared");
        fs::create_directory(shared_);
        ASSERT_EQ(0, chmod(shared_.c_str(), 01777));
        ASSERT_EQ(0, chown(shared_.c_str(), kFolderOwner, kFolderOwner));
        target_ = PathOf("target.ini");
        WriteFile(target_, "[Mine]\nA=1\n");
    }
    std::string LinkOwnedBy(uid_t owner) {
        std::string link = shared_ + "/link-" + std::to_string(owner) + ".ini";
        fs::create_symlink(target_, link);
        EXPECT_EQ(0, lchown(link.c_str(), owner, owner));
        return link;
    }
    std::string shared_, target_;
};

TEST_F(SharedFolderLinks, AreFollowedOnlyWhenTheUserOrTheFolderOwnerMadeThem) {
    const struct {
        uid_t owner;
        bool followed;
    } cases[] = {{0, true}, {kFolderOwner, true}, {kStranger, false}};
    for (const auto &c : cases) {
        const std::string link = LinkOwnedBy(c.owner);
        std::string text;
        EXPECT_EQ(c.followed, file::ReadFile(link, &text).ok()) << c.owner;
        EXPECT_EQ(c.followed, file::CheckWritable(link).ok()) << c.owner;
        platform::Profile save(link.c_str(), platform::Profile::Access::Save);
        save.WriteString("ADC", "B", "2");
        EXPECT_EQ(c.followed, save.Flush()) << c.owner;
        EXPECT_EQ(c.followed, ReadFile(target_).find("[ADC]") != std::string::npos) << c.owner;
        WriteFile(target_, "[Mine]\nA=1\n");
    }
}

TEST_F(SharedFolderLinks, AreJudgedAtEveryStepOfAChain) {
    const std::string stranger = LinkOwnedBy(kStranger);
    const std::string mine = shared_ + "/mine.ini";
    fs::create_symlink(stranger, mine);
    std::string text;
    EXPECT_EQ(Outcome::Refused, file::ReadFile(mine, &text).outcome);
}

// A link that stands for a folder on the way counts as much as one that names the file.
TEST_F(SharedFolderLinks, AreJudgedAsFoldersOnTheWay) {
    for (const uid_t owner : {uid_t{0}, kStranger}) {
        const std::string link = shared_ + "/folder-" + std::to_string(owner);
        fs::create_directory_symlink(dir_, link);
        ASSERT_EQ(0, lchown(link.c_str(), owner, owner));
        const std::string path = link + "/./sub/../target.ini";
        fs::create_directory(PathOf("sub"));
        std::string text;
        EXPECT_EQ(owner == 0, file::ReadFile(path, &text).ok()) << owner;
        platform::Profile save(path.c_str(), platform::Profile::Access::Save);
        save.WriteString("ADC", "B", "2");
        EXPECT_EQ(owner == 0, save.Flush()) << owner;
        EXPECT_EQ(owner == 0, ReadFile(target_).find("[ADC]") != std::string::npos) << owner;
        WriteFile(target_, "[Mine]\nA=1\n");
        fs::remove(PathOf("sub"));
    }
}
#endif

} // namespace
} // namespace mivex::test
