// What mivexd needs of the operating system: a lock, random bytes, owner-only files and
// folders, and a server that accepts local (and, when asked, TCP) clients, each on a thread
// of its own, until the process is told to stop.
#pragma once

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
// Writes content to path readable and writable by the owner alone.
bool WriteOwnerOnlyFile(const std::string &path, const std::string &content, std::string *error);
bool RemoveFile(const std::string &path);

// How long a TCP client may take to send its hello: a connection that never does would keep
// its place among the clients forever.
constexpr int kHelloSeconds = 5;

// One client connection; reads and writes block only the thread serving it.
class Connection {
public:
    virtual ~Connection() = default;
    // Bytes read into buf; 0 at the end of the stream, on an error, or when a TCP client has
    // not sent its hello within kHelloSeconds.
    virtual size_t Read(char *buf, size_t size) = 0;
    virtual bool Write(const std::string &bytes) = 0;
    // The client has shown the token: its reads wait as long as it likes.
    virtual void Trusted() = 0;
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
