#include "platform/named_object_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "mivex/user_folder.hpp"
#include "platform/host_log.h"
#include "platform/object_name.h"
#include "platform/retry_posix.h"

namespace mivex::platform {

namespace {

constexpr mode_t kOwnerOnlyFolder = 0700;
constexpr mode_t kOwnerOnlyFile = 0600;
// Each retry means another process removed or published the name meanwhile.
constexpr int kAttempts = 64;

enum class Step { Opened, Missing, Retry, Fail };

int Flock(int fd, int operation) {
    return RetryOnEintr([&] { return flock(fd, operation); });
}

bool MadeOwnFolder(const std::string &folder) {
    const bool made = mkdir(folder.c_str(), kOwnerOnlyFolder) == 0;
    if (!made && errno != EEXIST) return false;
    if (made && chmod(folder.c_str(), kOwnerOnlyFolder) != 0) return false;
    struct stat st;
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == kOwnerOnlyFolder;
}

// The user's folder, made on first use. One that is not an owner-only folder of this user
// (another user made it first, or a link) is never used: binding then fails, and the host's
// log names the folder and its owner.
bool FolderIsOwn(const std::string &folder) {
    if (MadeOwnFolder(folder)) return true;
    const std::string why = "shared objects refused: " + folder + " is not an owner-only folder of this user (" +
                            user::OwnerOf(folder) + " holds it)";
    HostPrint(kDriverLogKind, kDriverLogSource, why.c_str());
    return false;
}

// True while `path` names the very file open on `fd`.
bool NameRefersTo(const char *path, int fd) {
    struct stat byName;
    struct stat byFd;
    return lstat(path, &byName) == 0 && fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
           byName.st_ino == byFd.st_ino;
}

Step Fail(int fd) {
    close(fd);
    return Step::Fail;
}

Step OpenExisting(NamedObject &o, uint32_t size) {
    o.fd = open(o.path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (o.fd < 0) return errno == ENOENT ? Step::Missing : Step::Fail;
    struct stat st;
    if (fstat(o.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        (st.st_mode & 07777) != kOwnerOnlyFile)
        return Fail(o.fd);
    if (Flock(o.fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: every process that had it open died. Replace it.
        if (NameRefersTo(o.path, o.fd)) unlink(o.path);
        close(o.fd);
        return Step::Retry;
    }
    if (errno != EWOULDBLOCK || Flock(o.fd, LOCK_SH) != 0) return Fail(o.fd);
    if (!NameRefersTo(o.path, o.fd)) {
        // Its last holder removed it while we waited for the lock.
        close(o.fd);
        return Step::Retry;
    }
    if (st.st_size < static_cast<off_t>(size)) return Fail(o.fd);
    void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, o.fd, 0);
    if (view == MAP_FAILED) return Fail(o.fd);
    o.view = view;
    return Step::Opened;
}

// Makes the object as an unnamed file, reserves and fills it, and only then gives it its name:
// a full folder fails here (no page of the mapping can fault for want of space later), and
// leaves nothing behind.
Step Create(NamedObject &o, const std::string &folder, uint32_t size, SharedMemory::Init init, const void *context) {
    o.fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerOnlyFile);
    if (o.fd < 0) return Step::Fail;
    if (fchmod(o.fd, kOwnerOnlyFile) != 0 || Flock(o.fd, LOCK_SH) != 0 ||
        RetryOnEintr([&] { return fallocate(o.fd, 0, 0, size); }) != 0)
        return Fail(o.fd);
    void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, o.fd, 0);
    if (view == MAP_FAILED) return Fail(o.fd);
    init(view, size, context);
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", o.fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, o.path, AT_SYMLINK_FOLLOW) != 0) {
        const bool lostRace = errno == EEXIST;
        munmap(view, size);
        close(o.fd);
        return lostRace ? Step::Retry : Step::Fail;
    }
    o.view = view;
    return Step::Opened;
}

} // namespace

std::string NamedObjectFolder() { return user::PrivateFolder("/dev/shm/mivex", "mivex", true); }

NamedObject *OpenNamedObject(char kind, const char *name, uint32_t size, SharedMemory::Init init, const void *context,
                             bool *created) {
    if (created != nullptr) *created = false;
    if (name == nullptr || *name == '\0' || size == 0 || init == nullptr || !FileSizeAllowed(size)) return nullptr;
    const std::string folder = NamedObjectFolder();
    if (!FolderIsOwn(folder)) return nullptr;
    NamedObject *o = new (std::nothrow) NamedObject{nullptr, size, -1, getpid(), {}};
    if (o == nullptr) return nullptr;
    const int prefix = std::snprintf(o->path, sizeof o->path, "%s/mivex.%c.", folder.c_str(), kind);
    if (prefix < 0 || static_cast<size_t>(prefix) >= sizeof o->path ||
        !SafeObjectName(name, o->path + prefix, sizeof o->path - prefix)) {
        delete o;
        return nullptr;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Step step = OpenExisting(*o, size);
        const bool making = step == Step::Missing;
        if (making) step = Create(*o, folder, size, init, context);
        if (step == Step::Opened) {
            if (created != nullptr) *created = making;
            return o;
        }
        if (step == Step::Fail) break;
    }
    delete o;
    return nullptr;
}

void CloseNamedObject(NamedObject *o) {
    if (o == nullptr) return;
    // The exclusive lock is granted only to the last holder, which then removes the name.
    if (o->opener == getpid() && Flock(o->fd, LOCK_EX | LOCK_NB) == 0 && NameRefersTo(o->path, o->fd)) unlink(o->path);
    munmap(o->view, o->size);
    close(o->fd);
    delete o;
}

} // namespace mivex::platform
