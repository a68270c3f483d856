// mivexctl --connect: the steps run by a running mivexd on the board it keeps open, printed as a
// run on the board in this process prints them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "mivex/wire.hpp"

namespace mivexctl {

// One reply of mivexd: the step's result (absent when the request was refused before it ran)
// and, for an error reply, its message.
struct RemoteReply {
    bool answered = false; // a reply came at all
    mivex::wire::Value result;
    std::string error;
};

// The connection to mivexd, one per platform (a socket, a named pipe).
class Remote {
public:
    virtual ~Remote() = default;
    // One request; members is the JSON text after id and op.
    virtual RemoteReply Request(const std::string &op, const std::string &members) = 0;
};

// Connects to the mivexd at options.connect; null with the reason in *error.
std::unique_ptr<Remote> ConnectRemote(const Options &options, std::string *error);

// Runs the steps through the mivexd at options.connect; returns the exit status.
int RunRemote(const Options &options, const std::vector<Step> &steps);

} // namespace mivexctl
