// What another local user, a full shared-memory folder, a file-size limit or a planted FIFO can
// do to a service's objects and settings: never make a command run unlocked, never kill or hang
// the process, never leave objects behind. Runs as root, with a throwaway second user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <string>
#include <thread>

#include "fork_child.h"
#include "platform/named_object_posix.h"
#include "platform/profile.h"
#include "service/service.h"

namespace mivex::test {
namespace {

constexpr uint32_t kBlockLength = 349;

// Binds a service of this name as side command 14 does: true when it got its mutex and block.
bool Binds(const std::string &name) {
    CService service(nullptr);
    service.SetName(name.c_str());
    const uint8_t block[kBlockLength] = {};
    service.OpenShared(block, sizeof block);
    return service.View() != nullptr && service.HasMutex();
}

// A bind that failed left none of its objects behind.
bool NoObjectsNamed(const std::string &name) {
    DIR *dir = opendir(platform::NamedObjectFolder().c_str());
    if (dir == nullptr) return true;
    bool none = true;
    while (const dirent *entry = readdir(dir))
        none = none && std::string(entry->d_name).find(name) == std::string::npos;
    closedir(dir);
    return none;
}

std::string UniqueName(const char *tag) { return tag + std::to_string(getpid() % 100000); }

class Isolation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (geteuid() != 0) return;
        userName_ = "mvx" + std::to_string(getpid());
        // Another test run may hold the user database's lock for a moment.
        const std::string add = "useradd -M -N -r -s /usr/sbin/nologin " + userName_ + " >/dev/null 2>&1";
        for (int attempt = 0; attempt < 10 && !made_; ++attempt) {
            made_ = std::system(add.c_str()) == 0;
            if (!made_) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (!made_) return;
        if (const passwd *pw = getpwnam(userName_.c_str())) other_ = RunAs{pw->pw_uid, pw->pw_gid};
    }
    static void TearDownTestSuite() {
        if (made_ && std::system(("userdel " + userName_ + " >/dev/null 2>&1").c_str()) != 0)
            ADD_FAILURE() << "could not remove the user " << userName_;
    }
    void SetUp() override {
        if (!other_) GTEST_SKIP() << "needs root and useradd to make a second user";
    }

    // What WithOwnSharedMemory returns when the system gives no mount namespace of its own.
    static constexpr int kNoOwnMounts = 90;

    // Runs `body` in a child with a shared-memory folder of its own: a tmpfs of `bytes`, which
    // anyone may write into, as /dev/shm is.
    static int WithOwnSharedMemory(size_t bytes, const std::function<int()> &body) {
        return RunInChild([&] {
            if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0)
                return kNoOwnMounts;
            const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
            if (mount("tmpfs", "/dev/shm", "tmpfs", 0, options.c_str()) != 0) return kNoOwnMounts;
            return body();
        });
    }

    static inline std::string userName_;
    static inline bool made_ = false;
    static inline std::optional<RunAs> other_;
};

// Files another user made under the names every user once shared, and that user's own objects
// of the same service, left by a process that died: neither unlocks nor blocks this user's bind.
TEST_F(Isolation, AnotherUsersObjectsNeitherUnlockNorBlockABind) {
    const std::string name = UniqueName("ISO");
    const std::string planted = "/dev/shm/mivex.m.mutex_" + name + "_-1";
    const int code = RunInChild(
        [&name, &planted] {
            const int fd = open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
            if (fd < 0) return 2;
            close(fd);
            // Bound, and the process dies without closing it.
            static CService *const service = new CService(nullptr);
            service->SetName(name.c_str());
            const uint8_t block[kBlockLength] = {};
            service->OpenShared(block, sizeof block);
            return service->View() != nullptr ? 0 : 3;
        },
        &*other_);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(Binds(name));
    unlink(planted.c_str());
    unlink(("/dev/shm/mivex.s.fm_" + name + "_-1").c_str());
}

// A mutex that cannot be opened (here a file of the user's own that is not owner-only) fails the
// bind rather than letting commands run unlocked, and the bind leaves no block behind.
TEST_F(Isolation, AMutexThatCannotBeOpenedFailsTheBind) {
    const std::string name = UniqueName("NOMUTEX");
    ASSERT_TRUE(Binds(name)) << "the folder exists";
    const std::string mutexPath = platform::NamedObjectFolder() + "/mivex.m.mutex_" + name + "_-1";
    const int fd = open(mutexPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    close(fd);
    EXPECT_FALSE(Binds(name));
    unlink(mutexPath.c_str());
    EXPECT_TRUE(NoObjectsNamed(name));
    EXPECT_TRUE(Binds(name));
}

// Another user who made this user's folder first gets a failed bind, never an unlocked one.
TEST_F(Isolation, AFolderAnotherUserMadeFailsTheBind) {
    const std::string name = UniqueName("TAKEN");
    const RunAs other = *other_;
    const int code = WithOwnSharedMemory(1 << 20, [&] {
        const std::string folder = platform::NamedObjectFolder();
        if (RunInChild([&folder] { return mkdir(folder.c_str(), 0777) == 0 ? 0 : 1; }, &other) != 0) return 2;
        return Binds(name) ? 3 : 0;
    });
    if (code == kNoOwnMounts) GTEST_SKIP() << "needs a mount namespace of its own";
    EXPECT_EQ(code, 0);
}

// With one page left the mutex is made but the block has no room: the bind fails with a status
// (no SIGBUS when the block is first touched) and the mutex goes again.
TEST_F(Isolation, AFullSharedMemoryFolderFailsTheBindAndLeavesNothing) {
    const std::string name = UniqueName("FULL");
    constexpr size_t kPage = 4096;
    const int code = WithOwnSharedMemory(4 * kPage, [&] {
        const int filler = open("/dev/shm/filler", O_RDWR | O_CREAT, 0600);
        if (filler < 0 || fallocate(filler, 0, 0, 3 * kPage) != 0) return 2;
        if (Binds(name)) return 3;
        if (!NoObjectsNamed(name)) return 4;
        ftruncate(filler, 0);
        return Binds(name) ? 0 : 5;
    });
    if (code == kNoOwnMounts) GTEST_SKIP() << "needs a mount namespace of its own";
    EXPECT_EQ(code, 0);
}

// A file-size limit below the block's size fails the bind with a status, not with SIGXFSZ.
TEST_F(Isolation, AFileSizeLimitBelowTheBlockFailsTheBind) {
    const std::string name = UniqueName("LIMIT");
    const int code = RunInChild(
        [&name] {
            const rlimit small{100, 100};
            if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 2;
            return Binds(name) ? 3 : 0;
        },
        &*other_);
    EXPECT_EQ(code, 0);
}

// A FIFO another user planted as the settings file, in a folder anyone may write: reading
// applies the defaults and saving fails, neither waits for a writer that never comes.
TEST_F(Isolation, AFifoAsTheSettingsFileNeitherHangsReadingNorSaving) {
    const std::string folder = "/tmp/mivex_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    const std::string path = folder + "/settings.ini";
    ASSERT_EQ(RunInChild([&path] { return mkfifo(path.c_str(), 0666) == 0 ? 0 : 1; }, &*other_), 0);
    const int code = RunInChild(
        [&path] {
            char value[16];
            {
                platform::Profile ini(path.c_str(), platform::Profile::Access::Read);
                ini.GetString("S", "k", "default", value, sizeof value);
            }
            platform::Profile ini(path.c_str(), platform::Profile::Access::Save);
            ini.WriteString("S", "k", "1");
            return std::string(value) == "default" && !ini.Flush() ? 0 : 2;
        },
        nullptr, std::chrono::seconds(10));
    EXPECT_EQ(code, 0) << "-1: the child hung or was killed";
    unlink(path.c_str());
    rmdir(folder.c_str());
}

} // namespace
} // namespace mivex::test
