#include "os.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <thread>

#include "log.h"
#include "mivex/retry.hpp"
#include "mivex/user_folder.hpp"

namespace mivexd {

using mivex::RetryOnEintr;

// A default pthread mutex does not count repeated locks: a thread that holds it must not lock it
// again.
struct Mutex::Impl {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) {}
Mutex::~Mutex() { pthread_mutex_destroy(&impl_->mutex); }
void Mutex::lock() { pthread_mutex_lock(&impl_->mutex); }
void Mutex::unlock() { pthread_mutex_unlock(&impl_->mutex); }

bool RandomBytes(unsigned char *out, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = RetryOnEintr([&] { return getrandom(out + got, size - got, 0); });
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

namespace {

constexpr mode_t kOthers = 077;

std::string Errno(const std::string &what) { return what + ": " + std::strerror(errno); }

std::string Octal(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

std::string Folder(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Wakes the serving loop from the signal handler.
int g_stopPipe[2] = {-1, -1};

// Few calls are allowed inside a signal handler; write is one. The byte is not read back, so the
// pipe stays readable and a loop busy elsewhere still sees the stop.
void OnStopSignal(int) {
    const char byte = 1;
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    (void)!write(g_stopPipe[1], &byte, 1);
    errno = saved;
}

struct Worker : WorkerState {
    int fd = -1;
    std::thread thread;
};

// The calls of a Unix or TCP socket for SocketConnection.
struct PosixSocket {
    int fd;
    long Recv(char *buf, size_t size) const {
        return RetryOnEintr([&] { return recv(fd, buf, size, 0); });
    }
    long Send(const char *data, size_t size) const {
        return RetryOnEintr([&] { return send(fd, data, size, MSG_NOSIGNAL); });
    }
    int WaitReadable(const HelloDeadline &deadline) const {
        pollfd p{fd, POLLIN, 0};
        return RetryOnEintr([&] {
            const int left = deadline.MillisecondsLeft(); // what is left of it, on every retry
            return left > 0 ? poll(&p, 1, left) : 0;
        });
    }
};

// A stale socket (nobody accepts on it) is removed; a live one means another server.
bool ClearSocketPath(const std::string &path, std::string *error) {
    struct stat st {};
    // A missing path is the normal case and gives true; another failure fills error and gives
    // false through the comma operator. lstat does not follow symlinks, so a link to a socket is
    // refused below.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT || (*error = Errno("cannot inspect " + path), false);
    if (!S_ISSOCK(st.st_mode)) {
        *error = path + " exists and is not a socket: refused";
        return false;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies the terminator too, and relies on ListenLocal having checked that the path fits.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    if (live) {
        *error = "another mivexd is serving on " + path + ": refused";
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        *error = Errno("cannot remove the stale socket " + path);
        return false;
    }
    return true;
}

int ListenLocal(const std::string &path, std::string *error) {
    sockaddr_un addr{};
    // The terminator needs room as well: with the 108 bytes of Linux, 107 characters are the
    // longest path accepted.
    if (path.size() >= sizeof addr.sun_path) {
        *error = "socket path " + path + " is too long";
        return -1;
    }
    // The folder is checked first, so that the probe and the unlink happen where other users
    // cannot swap files.
    if (!PrivateFolder(Folder(path), error) || !ClearSocketPath(path, error)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = Errno("socket");
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Created owner-only from the start: no moment in which others could connect.
    const mode_t old = umask(0177);
    const int bound = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // The mask counts for the whole process, so it is put back right after bind; Serve has started
    // no workers yet. 0777 without 0177 leaves 0600.
    umask(old);
    if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, SOMAXCONN) != 0) {
        *error = Errno("cannot listen on " + path);
        close(fd);
        return -1;
    }
    return fd;
}

std::string PeerText(const sockaddr_storage &ss) {
    char host[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (ss.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&ss);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
    }
    return std::string(host) + ":" + std::to_string(port);
}

int ListenTcp(const Listen &listen, std::string *where, std::string *error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(listen.port);
    const int rc = getaddrinfo(listen.host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        *error = "cannot resolve " + listen.host + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo *ai = found; ai != nullptr && fd < 0; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        *error = Errno("cannot listen on tcp:" + listen.host + ":" + port);
        return -1;
    }
    // Asks the socket itself, since a requested port 0 makes the system choose one and where must
    // carry the real number.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
    *where = "tcp:" + PeerText(ss);
    return fd;
}

// Without all, collects finished workers and leaves the rest running. With all, the shutdown makes
// a blocked recv return, so that the handler can end and be joined.
void Reap(std::list<Worker> *workers, bool all) {
    for (auto it = workers->begin(); it != workers->end();) {
        if (!all && !it->done) {
            ++it;
            continue;
        }
        if (all) shutdown(it->fd, SHUT_RDWR);
        // The join comes before the close: a freed descriptor number could go to another file
        // while the thread still uses it.
        it->thread.join();
        close(it->fd);
        it = workers->erase(it);
    }
}

// Accepts one client on listener and serves it on a thread of its own, when it finds a place.
void Admit(int listener, bool tcp, const Handler &handler, std::list<Worker> *workers) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int fd = accept4(listener, reinterpret_cast<sockaddr *>(&ss), &len, SOCK_CLOEXEC);
    if (fd < 0) return;
    const Client client{tcp ? PeerText(ss) : std::string("local"), tcp};
    if (const char *why = NoPlace(Taken(*workers), tcp)) {
        LogLine("refused " + (tcp ? "TCP client " + client.peer : std::string("a local client")) + ": " + why);
        close(fd);
        return;
    }
    Worker &w = workers->emplace_back();
    w.fd = fd;
    w.tcp = tcp;
    w.trusted = !tcp;
    w.thread = std::thread([&handler, &w, client] {
        SocketConnection<PosixSocket> c(PosixSocket{w.fd}, w.trusted);
        handler(c, client);
        shutdown(w.fd, SHUT_RDWR);
        w.done = true;
    });
}

} // namespace

bool PrivateFolder(const std::string &path, std::string *error) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = Errno("cannot create " + path);
        return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = path + " is not a folder (" + mivex::user::OwnerOf(path) + " holds it): refused";
        return false;
    }
    if (st.st_uid != geteuid()) {
        *error = path + " belongs to " + mivex::user::OwnerOf(path) + ", another user: refused";
        return false;
    }
    if ((st.st_mode & kOthers) != 0) {
        *error = path + " is open to other users (mode " + Octal(st.st_mode) + "): refused; make it 0700";
        return false;
    }
    return true;
}

std::string DefaultFolder() { return mivex::user::ServiceFolder(true); }

const char *LocalScheme() { return "unix"; }

std::string DefaultLocalEndpoint(const std::string &folder) { return folder + "/" + mivex::user::kSocketFile; }

std::string TokenFolder(const std::string &localEndpoint) { return Folder(localEndpoint); }

// A file left by an earlier run is replaced only when it is plainly this user's own: a regular
// file with no other name. Anything else (another user's file, a second name of one of ours, a
// FIFO) is refused as it is; the new file is created, never opened, so nothing is truncated.
bool WriteOwnerOnlyFile(const std::string &path, const std::string &content, std::string *error) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
            *error = path + " exists and is not a file of this user alone: refused";
            return false;
        }
        if (unlink(path.c_str()) != 0) return *error = Errno("cannot replace " + path), false;
    } else if (errno != ENOENT) {
        return *error = Errno("cannot inspect " + path), false;
    }
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const int fd = RetryOnEintr([&] { return open(path.c_str(), flags, 0600); });
    if (fd < 0) return *error = Errno("cannot create " + path), false;
    const ssize_t n = RetryOnEintr([&] { return write(fd, content.data(), content.size()); });
    bool ok = n == static_cast<ssize_t>(content.size());
    if (!ok)
        *error = n < 0 ? Errno("cannot write " + path) : "cannot write " + path + ": the disk took only part of it";
    if (close(fd) != 0 && ok) {
        *error = Errno("cannot write " + path);
        ok = false;
    }
    if (!ok) unlink(path.c_str());
    return ok;
}

bool RemoveFile(const std::string &path) { return unlink(path.c_str()) == 0; }

bool Serve(const Listen &listen, const Handler &handler,
           const std::function<void(const std::vector<std::string> &)> &onReady, std::string *error) {
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0) {
        *error = Errno("pipe");
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> where{"unix:" + listen.local};
    const int local = ListenLocal(listen.local, error);
    int tcp = -1;
    if (local >= 0 && listen.tcp) {
        where.emplace_back();
        tcp = ListenTcp(listen, &where.back(), error);
    }
    const bool listening = local >= 0 && (!listen.tcp || tcp >= 0);
    if (listening) onReady(where);

    std::list<Worker> workers;
    bool failed = false;
    while (listening && !failed) {
        pollfd fds[3] = {{g_stopPipe[0], POLLIN, 0}, {local, POLLIN, 0}, {tcp, POLLIN, 0}};
        if (RetryOnEintr([&] { return poll(fds, tcp >= 0 ? 3 : 2, -1); }) < 0) {
            *error = Errno("poll");
            failed = true;
            continue;
        }
        if (fds[0].revents != 0) break;
        Reap(&workers, false);
        for (int i = 1; i < 3; ++i)
            if (fds[i].fd >= 0 && (fds[i].revents & POLLIN) != 0) Admit(fds[i].fd, i == 2, handler, &workers);
    }
    const bool ok = listening && !failed;
    if (local >= 0) {
        close(local);
        unlink(listen.local.c_str());
    }
    if (tcp >= 0) close(tcp);
    Reap(&workers, true);
    close(g_stopPipe[0]);
    close(g_stopPipe[1]);
    return ok;
}

} // namespace mivexd
