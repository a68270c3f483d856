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
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fork_child.h"
#include "mivex/user_folder.hpp"
#include "platform/named_object_posix.h"
#include "platform/profile.h"
#include "service/service.h"
#include "temp_folder.h"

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

// A throwaway system user; another test run may hold the user database's lock for a moment.
bool AddUser(const std::string &name, const std::string &options) {
    const std::string add = "useradd " + options + " -N -r -s /usr/sbin/nologin " + name + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (std::system(add.c_str()) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// What a command printed on its standard output.
std::string OutputOf(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
        pclose(p);
    }
    return out;
}

class Isolation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (geteuid() != 0) return;
        userName_ = "mvx" + std::to_string(getpid());
        made_ = AddUser(userName_, "-M");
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

// A folder another user made first under this user's name is passed over: the bind takes the
// next secret name, where every process of the user then meets.
TEST_F(Isolation, AFolderAnotherUserMadeIsPassedOver) {
    const std::string name = UniqueName("TAKEN");
    const RunAs other = *other_;
    const int code = WithOwnSharedMemory(1 << 20, [&] {
        const std::string squatted = platform::NamedObjectFolder();
        if (RunInChild([&squatted] { return mkdir(squatted.c_str(), 0777) == 0 ? 0 : 1; }, &other) != 0) return 2;
        if (!Binds(name)) return 3;
        const std::string folder = platform::NamedObjectFolder();
        if (folder == squatted) return 4;
        return RunInChild([&] { return platform::NamedObjectFolder() == folder && Binds(name) ? 0 : 1; }) == 0 ? 0 : 5;
    });
    if (code == kNoOwnMounts) GTEST_SKIP() << "needs a mount namespace of its own";
    EXPECT_EQ(code, 0);
}

// With every name of the user taken the bind fails, never runs unlocked, and the log says which
// folder stopped it and who holds it.
TEST_F(Isolation, ABindThatAFolderOfAnotherUserStopsNamesItAndItsOwner) {
    const RunAs other = *other_;
    const int code = WithOwnSharedMemory(1 << 20, [&] {
        const std::string prefix = "/dev/shm/mivex-" + std::to_string(geteuid()) + "-";
        for (const std::string &secret : user::ReadNames(user::KeyPath())) {
            const std::string folder = prefix + secret;
            if (RunInChild([&folder] { return mkdir(folder.c_str(), 0777) == 0 ? 0 : 1; }, &other) != 0) return 2;
        }
        const std::string folder = platform::NamedObjectFolder();
        char log[] = "/tmp/mivex-log-XXXXXX";
        const int fd = mkstemp(log);
        const int saved = dup(2);
        if (fd < 0 || saved < 0 || dup2(fd, 2) < 0) return 3;
        const bool bound = Binds(UniqueName("ALL"));
        dup2(saved, 2);
        const std::string said = ReadFile(log);
        unlink(log);
        if (bound) return 4;
        return said.find(folder) != std::string::npos &&
                       said.find("(uid " + std::to_string(other.uid) + ")") != std::string::npos
                   ? 0
                   : 5;
    });
    if (code == kNoOwnMounts) GTEST_SKIP() << "needs a mount namespace of its own";
    EXPECT_EQ(code, 0);
}

// Every process of one user finds the same folders, whatever its environment says (HOME,
// XDG_RUNTIME_DIR, none at all), however it became that user (setpriv, a fork that changed
// its ids), and also when several make the key file at once; so does a user without a home.
TEST_F(Isolation, EveryProcessOfOneUserFindsTheSameFolders) {
    const std::string base = "/tmp/mvxh" + std::to_string(getpid());
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    const std::string program = base + "/object_folder";
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "object_folder",
                               program);
    const std::string withHome = "mvh" + std::to_string(getpid()), homeless = "mvn" + std::to_string(getpid());
    ASSERT_TRUE(AddUser(withHome, "-m -d " + base + "/home"));
    ASSERT_TRUE(AddUser(homeless, "-M -d /nonexistent"));
    for (const std::string &who : {withHome, homeless}) {
        const passwd *pw = getpwnam(who.c_str());
        ASSERT_NE(pw, nullptr);
        const RunAs as{pw->pw_uid, pw->pw_gid};
        const std::string uid = std::to_string(as.uid);
        const std::string setpriv =
            "setpriv --reuid=" + uid + " --regid=" + std::to_string(as.gid) + " --clear-groups env ";
        // Four first runs at once: one of them writes the key file, all read the same.
        const std::string firstRun = std::string(setpriv).append("HOME=/root ").append(program);
        std::vector<std::string> seen(4);
        std::vector<std::thread> first;
        first.reserve(seen.size());
        for (std::string &out : seen) first.emplace_back([&out, &firstRun] { out = OutputOf(firstRun); });
        for (std::thread &t : first) t.join();
        for (const char *env : {"-u XDG_RUNTIME_DIR", "HOME=/ XDG_RUNTIME_DIR=/tmp", "-i", "HOME=/root"})
            seen.push_back(OutputOf(std::string(setpriv).append(env).append(" ").append(program)));
        const std::string expected = seen.front();
        for (const std::string &out : seen) EXPECT_EQ(out, expected) << who;
        const std::string objects = expected.substr(0, expected.find('\n'));
        EXPECT_EQ(RunInChild([&objects] { return platform::NamedObjectFolder() == objects ? 0 : 1; }, &as), 0);
        const bool keyed = who == withHome;
        EXPECT_EQ(keyed, expected.rfind("/dev/shm/mivex-" + uid + "-", 0) == 0) << expected;
        EXPECT_EQ(keyed, expected.find("\n/tmp/mivexd-" + uid + "-") != std::string::npos) << expected;
        std::system(("userdel -r " + who + " >/dev/null 2>&1").c_str());
    }
    std::filesystem::remove_all(base);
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
