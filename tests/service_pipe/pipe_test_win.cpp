// mivexd.exe on its named pipe: a client of the same user is served, errors leave the
// connection usable, and a second server on the same pipe is refused. (The clean stop on Ctrl-C
// is checked by the service's Python tests, which can send it under Wine.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "process.h"

namespace {

// A mivexd.exe child, ended when this goes out of scope so no failed check leaves it running.
class Service {
public:
    Service(const std::string &pipe, unsigned serial) {
        std::string cmd = std::string(MIVEXD_PATH) + " --serial " + std::to_string(serial) + " --listen pipe:" + pipe;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        started_ = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_) != 0;
    }
    ~Service() {
        if (!started_) return;
        if (Exit(0) == STILL_ACTIVE) TerminateProcess(pi_.hProcess, 9);
        WaitForSingleObject(pi_.hProcess, INFINITE);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;
    bool started() const { return started_; }
    // The exit code, or STILL_ACTIVE after ms milliseconds.
    DWORD Exit(DWORD ms) const {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

HANDLE Connect(const std::string &pipe) {
    for (int i = 0; i < 300; ++i) {
        const HANDLE h = CreateFileA(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        Sleep(50);
    }
    return INVALID_HANDLE_VALUE;
}

std::string Exchange(HANDLE h, const std::string &request) {
    DWORD n = 0;
    const std::string line = request + "\n";
    if (!WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr)) return "write failed";
    std::string reply;
    char c = 0;
    while (ReadFile(h, &c, 1, &n, nullptr) && n == 1 && c != '\n') reply += c;
    return reply;
}

TEST(ServicePipe, ServesTheUserAndRefusesASecondServer) {
    const unsigned serial = 0x50000000u + static_cast<unsigned>(mivex::test::ProcessId() & 0xFFFFFF);
    const std::string pipe = "\\\\.\\pipe\\mivexd-test-" + std::to_string(serial);
    const Service first(pipe, serial);
    ASSERT_TRUE(first.started());
    const HANDLE h = Connect(pipe);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(Exchange(h, R"({"id":1,"op":"hello","protocol":1})").find(R"("ok":true)"), std::string::npos);
    EXPECT_NE(Exchange(h, R"({"id":2,"op":"set","name":"range","value":1.5,"ch":1})").find(R"("achieved":2)"),
              std::string::npos);
    EXPECT_NE(Exchange(h, R"({"id":3,"op":"fly"})").find(R"("ok":false)"), std::string::npos);
    EXPECT_NE(Exchange(h, R"({"id":4,"op":"get","name":"range","ch":1})").find(R"("value":2)"), std::string::npos);
    CloseHandle(h);

    const Service second(pipe, serial + 1);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.Exit(30000), 1u) << "a second server on the same pipe is refused";
    EXPECT_EQ(first.Exit(0), static_cast<DWORD>(STILL_ACTIVE)) << "the first one serves on";
}

} // namespace
