// A client end of a named pipe, kept apart from the driver's headers (the system's headers
// define some of the same status names).
#pragma once

#include <string>

namespace mivexctl {

class PipeClient {
public:
    PipeClient() = default;
    PipeClient(const PipeClient &) = delete;
    PipeClient &operator=(const PipeClient &) = delete;
    ~PipeClient();
    // false with the reason in *error.
    bool Open(const std::string &name, std::string *error);
    bool WriteAll(const std::string &text);
    // One line without its newline; false when the pipe ends first. At most maxBytes are kept.
    bool ReadLine(std::string *line, size_t maxBytes);

private:
    void *handle_ = nullptr;
};

} // namespace mivexctl
