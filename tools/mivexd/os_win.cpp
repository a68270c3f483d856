// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <ntsecapi.h>
#include <sddl.h>
// clang-format on

#include "os.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>

#include "log.h"

namespace mivexd {

// A critical section lets its owner enter again, unlike a default pthread mutex; code built for
// both systems cannot count on that.
struct Mutex::Impl {
    CRITICAL_SECTION section;
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) { InitializeCriticalSection(&impl_->section); }
Mutex::~Mutex() { DeleteCriticalSection(&impl_->section); }
void Mutex::lock() { EnterCriticalSection(&impl_->section); }
void Mutex::unlock() { LeaveCriticalSection(&impl_->section); }

bool RandomBytes(unsigned char *out, size_t size) { return RtlGenRandom(out, static_cast<ULONG>(size)) != FALSE; }

namespace {

constexpr DWORD kPipeBuffer = 64 * 1024;

std::string LastError(const std::string &what) { return what + ": error " + std::to_string(GetLastError()); }

// A security descriptor that lets the current user alone in (and nobody else, not even admins).
class UserOnly {
public:
    // Builds the descriptor from the user's SID in the process token. When the token or the SID
    // cannot be read, descriptor_ stays null and so does the result of get().
    UserOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        // This call has no buffer and is meant to fail, leaving the needed length in size. The SID
        // that TOKEN_USER points to then lies inside buffer, which must outlive its conversion to
        // text.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        char *sid = nullptr;
        if (size != 0 && GetTokenInformation(token, TokenUser, &buffer[0], size, &size) &&
            ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(&buffer[0])->User.Sid, &sid)) {
            // D:P is an access list that takes nothing over from the parent folder. Its one entry
            // allows (A) full access (GA) to the SID, and OICI passes that on to files and folders
            // created inside.
            const std::string sddl = std::string("D:P(A;OICI;GA;;;") + sid + ")";
            ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~UserOnly() {
        if (descriptor_ != nullptr) LocalFree(descriptor_);
    }
    UserOnly(const UserOnly &) = delete;
    UserOnly &operator=(const UserOnly &) = delete;
    // Null when no descriptor could be made: callers refuse rather than fall back to the default.
    SECURITY_ATTRIBUTES *get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

HANDLE g_stop = nullptr;

// The system calls this on a thread of its own, so it does no more than wake the serving loop.
// TRUE keeps the default handler, which would end the process on Ctrl-C, from running.
BOOL WINAPI OnConsoleEvent(DWORD) {
    SetEvent(g_stop);
    return TRUE;
}

struct Worker : WorkerState {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    SOCKET socket = INVALID_SOCKET;
    Client client;
    const Handler *handler = nullptr;
    HANDLE thread = nullptr;
};

class PipeConnection : public Connection {
public:
    explicit PipeConnection(HANDLE pipe) : pipe_(pipe), event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~PipeConnection() override { CloseHandle(event_); }
    void Trusted() override {}
    bool Late() const override { return false; }
    PipeConnection(const PipeConnection &) = delete;
    PipeConnection &operator=(const PipeConnection &) = delete;
    size_t Read(char *buf, size_t size) override {
        DWORD n = 0;
        return Io(false, buf, static_cast<DWORD>(size), &n) ? n : 0;
    }
    bool Write(const std::string &bytes) override {
        size_t sent = 0;
        while (sent < bytes.size()) {
            DWORD n = 0;
            if (!Io(true, const_cast<char *>(bytes.data() + sent), static_cast<DWORD>(bytes.size() - sent), &n) ||
                n == 0)
                return false;
            sent += n;
        }
        return true;
    }

private:
    // The pipe is overlapped so that the serving loop can cancel a read that waits forever.
    bool Io(bool write, char *buf, DWORD size, DWORD *done) {
        // May live on the stack because Io waits for a pending operation to finish before it
        // returns.
        OVERLAPPED o{};
        o.hEvent = event_;
        const BOOL started = write ? WriteFile(pipe_, buf, size, nullptr, &o) : ReadFile(pipe_, buf, size, nullptr, &o);
        // ERROR_IO_PENDING is the ordinary answer of an overlapped call. The wait below then
        // blocks this thread until the operation ends; a cancelled one gives false, which Read
        // turns into 0.
        if (!started && GetLastError() != ERROR_IO_PENDING) return false;
        return GetOverlappedResult(pipe_, &o, done, TRUE) != 0;
    }
    HANDLE pipe_;
    HANDLE event_;
};

// The calls of a TCP socket for SocketConnection.
struct WinSocket {
    SOCKET socket;
    long Recv(char *buf, size_t size) const { return recv(socket, buf, static_cast<int>(size), 0); }
    long Send(const char *data, size_t size) const { return send(socket, data, static_cast<int>(size), 0); }
    int WaitReadable(const HelloDeadline &deadline) const {
        const int left = deadline.MillisecondsLeft();
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        timeval wait{left / 1000, (left % 1000) * 1000};
        return left > 0 ? select(0, &readable, nullptr, nullptr, &wait) : 0;
    }
};

DWORD WINAPI RunWorker(void *arg) {
    auto *w = static_cast<Worker *>(arg);
    if (w->pipe != INVALID_HANDLE_VALUE) {
        PipeConnection c(w->pipe);
        (*w->handler)(c, w->client);
    } else {
        SocketConnection<WinSocket> c(WinSocket{w->socket}, w->trusted);
        (*w->handler)(c, w->client);
        shutdown(w->socket, SD_BOTH); // the client learns at once, not when the loop next wakes
    }
    w->done = true;
    return 0;
}

// Without all, collects workers that are done; with all, first forces blocked ones out of their
// reads. The pipe is closed and the Worker erased after the wait, since the thread may use both
// until it ends.
void Reap(std::list<Worker> *workers, bool all) {
    for (auto it = workers->begin(); it != workers->end();) {
        if (!all && !it->done) {
            ++it;
            continue;
        }
        if (all && it->pipe != INVALID_HANDLE_VALUE) CancelIoEx(it->pipe, nullptr);
        // Shutting a socket down does not wake a blocked recv everywhere; closing it does.
        if (it->socket != INVALID_SOCKET) {
            if (!it->done) shutdown(it->socket, SD_BOTH);
            closesocket(it->socket);
        }
        WaitForSingleObject(it->thread, INFINITE);
        CloseHandle(it->thread);
        if (it->pipe != INVALID_HANDLE_VALUE) {
            DisconnectNamedPipe(it->pipe);
            CloseHandle(it->pipe);
        }
        it = workers->erase(it);
    }
}

// A server answers on the pipe already (connectable, or all its instances busy).
bool PipeServed(const std::string &name) {
    const HANDLE probe = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return true;
    }
    return GetLastError() == ERROR_PIPE_BUSY;
}

// One pipe instance waiting for a client; the first one also claims the name.
HANDLE NewPipe(const std::string &name, bool first, SECURITY_ATTRIBUTES *sa) {
    const DWORD open = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    // Byte mode gives a plain stream like that of the sockets, and remote clients are rejected so
    // that the pipe stays local. Instances are not limited here; Serve applies kMaxClients.
    return CreateNamedPipeA(name.c_str(), open,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, sa);
}

// Starts waiting for a client on pipe; true when one is connected already.
bool AwaitClient(HANDLE pipe, OVERLAPPED *o) {
    // The event is manual-reset: left set from the previous client, it would wake the serving loop
    // again at once.
    ResetEvent(o->hEvent);
    if (ConnectNamedPipe(pipe, o)) return true;
    const DWORD e = GetLastError();
    // A client may get in between the creation of the pipe and this call. No operation is then
    // pending that would set the event, so it is set by hand.
    if (e == ERROR_PIPE_CONNECTED) {
        SetEvent(o->hEvent);
        return true;
    }
    return false;
}

SOCKET ListenTcp(const Listen &listen, std::string *where, std::string *error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(listen.port);
    if (getaddrinfo(listen.host.c_str(), port.c_str(), &hints, &found) != 0) {
        *error = "cannot resolve " + listen.host;
        return INVALID_SOCKET;
    }
    SOCKET s = INVALID_SOCKET;
    for (addrinfo *ai = found; ai != nullptr && s == INVALID_SOCKET; ai = ai->ai_next) {
        s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s == INVALID_SOCKET) continue;
        // Without this option, another process could bind the same port with SO_REUSEADDR.
        const BOOL exclusive = TRUE;
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&exclusive), sizeof exclusive);
        if (bind(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0 || ::listen(s, SOMAXCONN) != 0) {
            closesocket(s);
            s = INVALID_SOCKET;
        }
    }
    freeaddrinfo(found);
    if (s == INVALID_SOCKET) {
        *error = "cannot listen on tcp:" + listen.host + ":" + port + ": error " + std::to_string(WSAGetLastError());
        return s;
    }
    sockaddr_storage ss{};
    int len = sizeof ss;
    getsockname(s, reinterpret_cast<sockaddr *>(&ss), &len);
    char host[NI_MAXHOST] = "?";
    char serv[NI_MAXSERV] = "?";
    getnameinfo(reinterpret_cast<sockaddr *>(&ss), len, host, sizeof host, serv, sizeof serv,
                NI_NUMERICHOST | NI_NUMERICSERV);
    *where = std::string("tcp:") + host + ":" + serv;
    return s;
}

std::string PeerText(const sockaddr_storage &ss, int len) {
    char host[NI_MAXHOST] = "?";
    char serv[NI_MAXSERV] = "?";
    // The numeric flags avoid a name lookup, which could hold up the accept loop. On failure the
    // text stays ?:?.
    getnameinfo(reinterpret_cast<const sockaddr *>(&ss), len, host, sizeof host, serv, sizeof serv,
                NI_NUMERICHOST | NI_NUMERICSERV);
    return std::string(host) + ":" + serv;
}

// The pipe and the TCP socket Serve listens on, and the events that say a client is waiting.
class Endpoints {
public:
    explicit Endpoints(const Listen &listen)
        : where{"pipe:" + listen.local}, listen_(listen), accepted_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        pipeWait_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~Endpoints() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            CancelIoEx(pipe_, nullptr);
            CloseHandle(pipe_);
        }
        if (tcp_ != INVALID_SOCKET) closesocket(tcp_);
        CloseHandle(pipeWait_.hEvent);
        CloseHandle(accepted_);
    }
    Endpoints(const Endpoints &) = delete;
    Endpoints &operator=(const Endpoints &) = delete;

    // Claims the pipe name (the first instance's flag refuses a second server; the probe also
    // where that flag is not enforced) and listens on TCP when asked.
    bool Open(std::string *error) {
        const bool served = PipeServed(listen_.local);
        pipe_ = sa_.get() != nullptr && !served ? NewPipe(listen_.local, true, sa_.get()) : INVALID_HANDLE_VALUE;
        if (pipe_ == INVALID_HANDLE_VALUE) {
            *error = served || GetLastError() == ERROR_ACCESS_DENIED
                         ? "another mivexd is serving on " + listen_.local + ": refused"
                         : LastError("cannot create the pipe " + listen_.local);
            return false;
        }
        if (listen_.tcp) {
            where.emplace_back();
            tcp_ = ListenTcp(listen_, &where.back(), error);
            if (tcp_ == INVALID_SOCKET) return false;
            WSAEventSelect(tcp_, accepted_, FD_ACCEPT);
        }
        AwaitClient(pipe_, &pipeWait_);
        return true;
    }

    // Waits for a client or the stop event: the index of the event (0 the stop). A second without
    // one counts as TCP's: the backlog is looked at then too, so that no client waits there for
    // an accept event that never came.
    DWORD Wait() const {
        constexpr DWORD kLookMs = 1000;
        const HANDLE events[3] = {g_stop, pipeWait_.hEvent, accepted_};
        const DWORD which = WaitForMultipleObjects(tcp_ != INVALID_SOCKET ? 3 : 2, events, FALSE, kLookMs);
        return which == WAIT_TIMEOUT ? 2 : which - WAIT_OBJECT_0;
    }

    // The connected pipe instance goes to a worker when it finds a place; a new instance waits
    // for the next client.
    bool AdmitPipe(const Handler &handler, std::list<Worker> *workers, std::string *error) {
        DWORD unused = 0;
        const bool connected = GetOverlappedResult(pipe_, &pipeWait_, &unused, FALSE) != 0;
        const char *why = NoPlace(Taken(*workers), false);
        if (connected && why != nullptr) LogLine(std::string("refused a local client: ") + why);
        if (connected && why == nullptr) {
            Start(workers, Client{"local", false}, handler, pipe_, INVALID_SOCKET);
        } else {
            DisconnectNamedPipe(pipe_);
            CloseHandle(pipe_);
        }
        pipe_ = NewPipe(listen_.local, false, sa_.get());
        if (pipe_ == INVALID_HANDLE_VALUE) {
            *error = LastError("cannot create the pipe " + listen_.local);
            return false;
        }
        AwaitClient(pipe_, &pipeWait_);
        return true;
    }

    // Every TCP client waiting in the backlog, each to a worker when it finds a place.
    void AdmitTcp(const Handler &handler, std::list<Worker> *workers) {
        for (;;) {
            sockaddr_storage ss{};
            int len = sizeof ss;
            const SOCKET s = accept(tcp_, reinterpret_cast<sockaddr *>(&ss), &len);
            if (s == INVALID_SOCKET) return;
            // The accepted socket inherits the listener's event selection: blocking again.
            WSAEventSelect(s, nullptr, 0);
            u_long blocking = 0;
            ioctlsocket(s, FIONBIO, &blocking);
            const Client client{PeerText(ss, len), true};
            if (const char *why = NoPlace(Taken(*workers), true)) {
                LogLine("refused TCP client " + client.peer + ": " + why);
                closesocket(s);
                continue;
            }
            Start(workers, client, handler, INVALID_HANDLE_VALUE, s);
        }
    }

    bool tcp() const { return tcp_ != INVALID_SOCKET; }

    std::vector<std::string> where;

private:
    static void Start(std::list<Worker> *workers, const Client &client, const Handler &handler, HANDLE pipe,
                      SOCKET socket) {
        Worker &w = workers->emplace_back();
        w.tcp = client.tcp;
        w.trusted = !client.tcp;
        w.pipe = pipe;
        w.socket = socket;
        w.client = client;
        w.handler = &handler;
        w.thread = CreateThread(nullptr, 0, RunWorker, &w, 0, nullptr);
    }

    const Listen &listen_;
    UserOnly sa_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE; // the instance waiting for the next client
    SOCKET tcp_ = INVALID_SOCKET;
    OVERLAPPED pipeWait_{};
    HANDLE accepted_;
};

bool ServeUntilStopped(Endpoints *endpoints, const Handler &handler, std::string *error) {
    std::list<Worker> workers;
    bool ok = true;
    for (DWORD which = endpoints->Wait(); which != 0 && ok; which = endpoints->Wait()) {
        Reap(&workers, false);
        if (which == 1) ok = endpoints->AdmitPipe(handler, &workers, error);
        if (which == 2 && endpoints->tcp()) endpoints->AdmitTcp(handler, &workers);
    }
    Reap(&workers, true);
    return ok;
}

} // namespace

bool PrivateFolder(const std::string &path, std::string *error) {
    UserOnly sa;
    if (sa.get() == nullptr) {
        *error = "cannot make an owner-only security descriptor";
        return false;
    }
    if (CreateDirectoryA(path.c_str(), sa.get()) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    *error = LastError("cannot create " + path);
    return false;
}

// Tries LOCALAPPDATA, then TEMP, then the current folder: with D:\Temp in TEMP alone, the result
// is D:\Temp\mivexd.
std::string DefaultFolder() {
    const char *base = std::getenv("LOCALAPPDATA");
    if (base == nullptr || *base == '\0') base = std::getenv("TEMP");
    return std::string(base != nullptr ? base : ".") + "\\mivexd";
}

const char *LocalScheme() { return "pipe"; }

std::string TokenFolder(const std::string &) { return DefaultFolder(); }

// Pipe names live in a namespace of their own, not in a folder, so the argument is unused and the
// user name tells the servers of different users apart.
std::string DefaultLocalEndpoint(const std::string &) {
    const char *user = std::getenv("USERNAME");
    return std::string("\\\\.\\pipe\\mivexd-") + (user != nullptr ? user : "user");
}

bool WriteOwnerOnlyFile(const std::string &path, const std::string &content, std::string *error) {
    UserOnly sa;
    DeleteFileA(path.c_str()); // a new file takes the descriptor; an old one would keep its own
    // CREATE_NEW fails if the old file is still there or another has appeared, so the content does
    // not end up in a file with other rights. Share mode 0 keeps others from opening it during the
    // write.
    const HANDLE f = sa.get() == nullptr ? INVALID_HANDLE_VALUE
                                         : CreateFileA(path.c_str(), GENERIC_WRITE, 0, sa.get(), CREATE_NEW,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        *error = LastError("cannot write " + path + " for its owner alone");
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    written == content.size();
    CloseHandle(f);
    if (!ok) *error = LastError("cannot write " + path);
    return ok;
}

bool RemoveFile(const std::string &path) { return DeleteFileA(path.c_str()) != 0; }

bool Serve(const Listen &listen, const Handler &handler,
           const std::function<void(const std::vector<std::string> &)> &onReady, std::string *error) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        *error = "WSAStartup failed";
        return false;
    }
    g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    bool ok = false;
    {
        Endpoints endpoints(listen);
        if (endpoints.Open(error)) {
            onReady(endpoints.where);
            ok = ServeUntilStopped(&endpoints, handler, error);
        }
    }
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    CloseHandle(g_stop);
    WSACleanup();
    return ok;
}

} // namespace mivexd
