// What mivexd needs of the operating system: a lock, random bytes, owner-only files and
// folders, and a server that accepts local (and, when asked, TCP) clients, each on a thread
// of its own, until the process is told to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mivexd {

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    void lock();
    void unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Fills out with bytes from the system's generator; false when none is available.
bool RandomBytes(unsigned char *out, size_t size);

// Folder for the socket and the token: created when missing, owner-only, refused when another
// user owns it or others may enter it.
bool PrivateFolder(const std::string &path, std::string *error);
// The folder used when the command line names none.
std::string DefaultFolder();
// How --listen names the local endpoint ("unix" or "pipe"), and the one used by default.
const char *LocalScheme();
std::string DefaultLocalEndpoint(const std::string &folder);
// The folder of the TCP token when --token-file names none: the socket's (on Windows, whose
// pipe names no folder, the default one).
std::string TokenFolder(const std::string &localEndpoint);
// Writes content to a new file at path, readable and writable by the owner alone; an existing
// file there is replaced only when it is the owner's own and nothing else (no other name).
bool WriteOwnerOnlyFile(const std::string &path, const std::string &content, std::string *error);
bool RemoveFile(const std::string &path);

// How long a TCP client may take, counted from accept, to show the token: a connection that
// never does would keep its place forever, and one that trickles bytes must not restart it.
constexpr int kHelloSeconds = 5;
// Clients served at once: local ones, and TCP ones, each kind counted on its own; of the TCP
// ones at most kMaxWaitingTcp may still be waiting to show the token, so that peers without it
// never take a local client's place nor hold the TCP ones.
constexpr size_t kMaxClients = 64;
constexpr size_t kMaxWaitingTcp = 8;

// The places the connected clients take.
struct Places {
    size_t local = 0;
    size_t tcp = 0;
    size_t waiting = 0; // TCP clients that have not shown the token yet
};
// Why one more client of its kind finds no place (for the log); nullptr when it does.
const char *NoPlace(const Places &taken, bool tcp);

// What the serving loop knows of the thread that serves one client.
struct WorkerState {
    bool tcp = false;
    std::atomic<bool> trusted{false}; // a local client, or a TCP one that has shown the token
    std::atomic<bool> done{false};
};

// The places the clients of the workers still serving take.
template <class Workers>
Places Taken(const Workers &workers) {
    Places taken;
    for (const WorkerState &w : workers) {
        if (w.done) continue;
        ++(w.tcp ? taken.tcp : taken.local);
        if (w.tcp && !w.trusted) ++taken.waiting;
    }
    return taken;
}

// The moment, fixed at accept, by which a TCP client must have shown the token.
class HelloDeadline {
public:
    HelloDeadline() : at_(std::chrono::steady_clock::now() + std::chrono::seconds(kHelloSeconds)) {}
    // Milliseconds left, 0 once it has passed.
    int MillisecondsLeft() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

private:
    std::chrono::steady_clock::time_point at_;
};

// One client connection; reads and writes block only the thread serving it.
class Connection {
public:
    virtual ~Connection() = default;
    // Bytes read into buf; 0 at the end of the stream, on an error, or once the hello deadline
    // of a TCP client that has not shown the token has passed.
    virtual size_t Read(char *buf, size_t size) = 0;
    virtual bool Write(const std::string &bytes) = 0;
    // The client has shown the token: its reads wait as long as it likes.
    virtual void Trusted() = 0;
    // The last Read ended because the hello deadline passed.
    virtual bool Late() const = 0;
};

// A client's socket: reads wait for the hello deadline until the client has shown the token.
// Socket supplies the system's calls: Recv and Send (bytes moved, <= 0 on failure) and
// WaitReadable(milliseconds) (> 0 readable, 0 timed out, < 0 failed).
template <class Socket>
class SocketConnection : public Connection {
public:
    SocketConnection(Socket socket, std::atomic<bool> &trusted) : socket_(socket), trusted_(trusted) {}
    void Trusted() override { trusted_ = true; }
    bool Late() const override { return late_; }
    size_t Read(char *buf, size_t size) override {
        if (!trusted_ && !AwaitHello()) return 0;
        const long n = socket_.Recv(buf, size);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    bool Write(const std::string &bytes) override {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const long n = socket_.Send(bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

private:
    // Waits for bytes until the deadline fixed at accept; false once it has passed.
    bool AwaitHello() {
        const int ready = socket_.WaitReadable(deadline_);
        late_ = ready == 0;
        return ready > 0;
    }

    Socket socket_;
    std::atomic<bool> &trusted_;
    const HelloDeadline deadline_;
    bool late_ = false;
};

struct Listen {
    std::string local; // Unix socket path, or the pipe name on Windows
    bool tcp = false;
    std::string host;
    uint16_t port = 0;
};

struct Client {
    std::string peer;
    bool tcp = false;
};

using Handler = std::function<void(Connection &, const Client &)>;

// Listens where asked, then runs handler for each client on its own thread until SIGTERM or
// SIGINT (Ctrl-C or a console close on Windows); then ends the connections, waits for their
// threads and removes the socket. onReady gets the endpoints once all of them listen (a TCP
// port 0 given as the port chosen). False with error when an endpoint cannot be opened (a
// live server already on the socket among them).
bool Serve(const Listen &listen, const Handler &handler,
           const std::function<void(const std::vector<std::string> &)> &onReady, std::string *error);

} // namespace mivexd
