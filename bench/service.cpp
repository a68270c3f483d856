// mivexd's request round trip: `get rate` through the socket client against the floor of a
// bare Unix-socket echo of the same request bytes by another process, in one run; the
// throughput of 16 clients at once against 16 clients of the echo; and what one `check` of a
// 15 MB settings file of unknown keys costs, the longest another client's request can wait.
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "mivex/service_client.hpp"

namespace {

// The newline ends the request and is also what EchoOnce looks for to know that the whole echo has
// arrived.
const std::string kRequest = "{\"id\":1,\"op\":\"get\",\"name\":\"rate\"}\n";

// Filled by Start before any benchmark runs, only read by the benchmark threads, and used by Stop
// at the end, so it needs no lock.
struct Servers {
    std::string folder;
    std::string service; // mivexd's socket
    std::string echo;    // the echo's socket
    pid_t mivexd = -1;
    pid_t echoer = -1;
};

Servers g_servers;

// Exits the whole program on failure, so callers get a listening socket or nothing. The path must
// not exist yet, as bind creates it; the backlog of 64 leaves room for 16 clients connecting at
// once.
int Listen(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) std::exit(1);
    return fd;
}

// Returns -1 on failure with the socket closed, so Start's repeated attempts don't pile up
// descriptors.
int Connect(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// The echo: every byte read is written back, one thread per client, in a process of its own.
[[noreturn]] void Echo(int listener) {
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        // The thread takes the descriptor by value and owns it: it closes it once the client hangs
        // up (read gives 0) or an error occurs. It is detached because this loop never ends to
        // join it.
        std::thread([fd] {
            char buf[4096];
            ssize_t n = 0;
            while ((n = read(fd, buf, sizeof buf)) > 0)
                if (write(fd, buf, static_cast<size_t>(n)) != n) break;
            close(fd);
        }).detach();
    }
}

void Start() {
    char folder[] = "/tmp/mivexd-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::exit(1);
    g_servers.folder = folder;
    g_servers.service = g_servers.folder + "/socket";
    g_servers.echo = g_servers.folder + "/echo";
    // Already listening before the fork, so clients can connect to the echo without waiting for
    // it; mivexd opens its own socket, hence the polling below.
    const int listener = Listen(g_servers.echo);
    g_servers.echoer = fork();
    if (g_servers.echoer == 0) Echo(listener);
    // Drops the parent's copy, which also keeps the mivexd process forked next from inheriting it.
    close(listener);
    // Gives each run its own serial: process 1234 yields 1073741824 + 1234 = 1073743058.
    const std::string serial = std::to_string(0x40000000 + getpid());
    g_servers.mivexd = fork();
    if (g_servers.mivexd == 0) {
        const std::string listen = "unix:" + g_servers.service;
        execl(MIVEXD_PATH, "mivexd", "--serial", serial.c_str(), "--listen", listen.c_str(),
              static_cast<char *>(nullptr));
        // Reached only when execl fails; the parent then notices through the polling running out.
        _exit(127);
    }
    // Up to 500 tries 10 ms apart, so about five seconds before giving up.
    for (int i = 0; i < 500; ++i) {
        const int fd = Connect(g_servers.service);
        if (fd >= 0) {
            close(fd);
            return;
        }
        usleep(10000);
    }
    std::fprintf(stderr, "mivexd did not start\n");
    std::exit(1);
}

// The echo loops forever and is killed outright, while mivexd gets SIGTERM and can end by itself.
// Both are reaped before the folder goes, and rmdir takes only an empty folder, hence the unlink
// before it.
void Stop() {
    kill(g_servers.mivexd, SIGTERM);
    kill(g_servers.echoer, SIGKILL);
    waitpid(g_servers.mivexd, nullptr, 0);
    waitpid(g_servers.echoer, nullptr, 0);
    unlink(g_servers.echo.c_str());
    rmdir(g_servers.folder.c_str());
}

// One request line out and the whole echo back, read up to its newline.
bool EchoOnce(int fd, std::string *pending) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the run. A partial send counts as failure.
    if (send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kRequest.size())) return false;
    char buf[4096];
    // A stream socket may deliver the line in pieces, so reading goes on until a newline is in the
    // buffer.
    while (pending->find('\n') == std::string::npos) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending->append(buf, static_cast<size_t>(n));
    }
    // Drops the line just answered; bytes after it stay for the next call.
    pending->erase(0, pending->find('\n') + 1);
    return true;
}

void BM_Floor_UnixSocketEcho(benchmark::State &state) {
    // Each benchmark thread runs this function itself and so has its own connection and buffer. A
    // failed connect leaves -1, which shows up as a failed echo.
    const int fd = Connect(g_servers.echo);
    std::string pending;
    for (auto _ : state)
        if (!EchoOnce(fd, &pending)) state.SkipWithError("echo failed");
    close(fd);
    state.SetItemsProcessed(state.iterations());
}
// Wall time, because the work is done in another process and this thread's CPU time would miss the
// wait for it.
BENCHMARK(BM_Floor_UnixSocketEcho)->UseRealTime();
BENCHMARK(BM_Floor_UnixSocketEcho)->Threads(16)->UseRealTime();

void BM_Service_GetRate(benchmark::State &state) {
    mivex::service::Client client;
    // An error reported before the loop makes it run zero times, so no return is needed.
    if (!client.ConnectLocal(g_servers.service).ok()) state.SkipWithError("cannot connect");
    for (auto _ : state) {
        const auto r = client.Rate();
        if (!r.ok()) state.SkipWithError("get rate failed");
        benchmark::DoNotOptimize(r.value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Service_GetRate)->UseRealTime();
BENCHMARK(BM_Service_GetRate)->Threads(16)->UseRealTime();

// One request line out and its reply line back; false when the connection fails.
bool Exchange(int fd, const std::string &request, std::string *reply) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    reply->clear();
    char buf[65536];
    while (reply->empty() || reply->back() != '\n') {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        reply->append(buf, static_cast<size_t>(n));
    }
    return true;
}

void BM_Service_CheckLargeFile(benchmark::State &state) {
    const std::string file = g_servers.folder + "/unknown-keys.ini";
    {
        std::ofstream out(file);
        out << "[ADC]\n";
        char line[64];
        for (int i = 0; i < 15 * 1000 * 1000 / 28; ++i) {
            std::snprintf(line, sizeof line, "UnknownKey%08d=%08d\n", i, i);
            out << line;
        }
    }
    const int fd = Connect(g_servers.service);
    const std::string request = "{\"id\":1,\"op\":\"check\",\"file\":\"" + file + "\",\"section\":\"ADC\"}\n";
    std::string reply;
    for (auto _ : state)
        if (!Exchange(fd, request, &reply)) state.SkipWithError("check failed");
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
    close(fd);
    unlink(file.c_str());
}
BENCHMARK(BM_Service_CheckLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The order matters: the servers are forked before the library starts its benchmark threads, and
// stopped only after the last benchmark has returned.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Start();
    benchmark::RunSpecifiedBenchmarks();
    Stop();
    benchmark::Shutdown();
    return 0;
}
