/*
 * Starts the helper program with its standard output on a pipe and tracks it by process handle.
 * Start sets process_ and pipe_ only on success, and the other methods take null to mean that
 * nothing was started. Wait stores the exit code once, after which Kill does nothing; the
 * destructor kills and awaits an unfinished child before closing the handles.
 */
#include <windows.h>

#include "child_process.h"

namespace mivex::test {

namespace {
// TerminateProcess makes this the exit code, which lets Wait report a killed child as -1 and pass
// other codes through.
constexpr UINT kKilledCode = 0xDEAD;
}

void TellParent(const std::string &line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void HangForever() {
    for (;;) Sleep(INFINITE);
}

Child::~Child() {
    if (process_ != nullptr) {
        if (!waited_) {
            Kill();
            Wait();
        }
        CloseHandle(process_);
    }
    if (pipe_ != nullptr) CloseHandle(pipe_);
}

bool Child::Start(const std::vector<std::string> &args) {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A length equal to MAX_PATH means that the path was cut short.
    if (n == 0 || n >= MAX_PATH) return false;
    std::string program(self, n);
    program = program.substr(0, program.find_last_of("\\/") + 1) + kChildProgram;
    std::string command = "\"" + program + "\"";
    for (const std::string &a : args) command += " \"" + a + "\"";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    // CreatePipe made both ends inheritable, but the child needs just the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    const BOOL ok = CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // Kept open here, the write end would leave ReadFile waiting after the child has exited,
    // instead of failing.
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(readEnd);
        return false;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pipe_ = readEnd;
    return true;
}

bool Child::ReadByte(char &c) {
    DWORD got = 0;
    return pipe_ != nullptr && ReadFile(pipe_, &c, 1, &got, nullptr) && got == 1;
}

void Child::Kill() {
    if (process_ != nullptr && !waited_) TerminateProcess(process_, kKilledCode);
}

int Child::Wait() {
    if (process_ == nullptr) return -1;
    if (!waited_) {
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        waited_ = true;
        status_ = code == kKilledCode ? -1 : static_cast<int>(code);
    }
    return status_;
}

} // namespace mivex::test
