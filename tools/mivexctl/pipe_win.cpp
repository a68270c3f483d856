#include <windows.h>

#include "pipe.h"

namespace mivexctl {

PipeClient::~PipeClient() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

bool PipeClient::Open(const std::string &name, std::string *error) {
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot open the pipe " + name + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    handle_ = h;
    return true;
}

bool PipeClient::WriteAll(const std::string &text) {
    DWORD n = 0;
    return WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
}

bool PipeClient::ReadLine(std::string *line, size_t maxBytes) {
    line->clear();
    char c = 0;
    DWORD n = 0;
    while (ReadFile(handle_, &c, 1, &n, nullptr) && n == 1) {
        if (c == '\n') return true;
        if (line->size() < maxBytes) *line += c;
    }
    return false;
}

} // namespace mivexctl
