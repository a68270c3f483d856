#include "platform/named_object_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/object_name.h"

namespace mivex::platform {

namespace {

constexpr char kDirectory[] = "/dev/shm";
// Each retry means another process removed or published the name meanwhile.
constexpr int kAttempts = 64;

enum class Step { Opened, Missing, Retry, Fail };

int Flock(int fd, int operation) {
    int r;
    do {
        r = flock(fd, operation);
    } while (r != 0 && errno == EINTR);
    return r;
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
    o.fd = open(o.path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (o.fd < 0) return errno == ENOENT ? Step::Missing : Step::Fail;
    struct stat st;
    if (fstat(o.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return Fail(o.fd);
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

// Makes the object as an unnamed file, sizes and fills it, and only then gives it its name.
Step Create(NamedObject &o, uint32_t size, SharedMemory::Init init, const void *context) {
    o.fd = open(kDirectory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (o.fd < 0) return Step::Fail;
    if (fchmod(o.fd, 0600) != 0 || Flock(o.fd, LOCK_SH) != 0 || ftruncate(o.fd, size) != 0) return Fail(o.fd);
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

NamedObject *OpenNamedObject(char kind, const char *name, uint32_t size, SharedMemory::Init init, const void *context,
                             bool *created) {
    if (created != nullptr) *created = false;
    if (name == nullptr || *name == '\0' || size == 0 || init == nullptr) return nullptr;
    NamedObject *o = new (std::nothrow) NamedObject{nullptr, size, -1, getpid(), {}};
    if (o == nullptr) return nullptr;
    const int prefix = std::snprintf(o->path, sizeof o->path, "%s/mivex.%c.", kDirectory, kind);
    if (!SafeObjectName(name, o->path + prefix, sizeof o->path - prefix)) {
        delete o;
        return nullptr;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Step step = OpenExisting(*o, size);
        const bool making = step == Step::Missing;
        if (making) step = Create(*o, size, init, context);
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
