// mivexd's protocol: one JSON request per line, one JSON reply per line, each reply carrying
// the request's id. Every request runs one step of the tool's session, which stays open for
// the whole life of the service, so what one client sets the next one reads.
#pragma once

#include <cstddef>
#include <string>

#include "log.h"
#include "os.h"
#include "session.h"

namespace mivexd {

constexpr int kProtocolVersion = 1;
constexpr size_t kMaxRequestBytes = 64 * 1024;

// 32 random bytes from the system's generator as 64 hex digits; empty when none is available.
std::string RandomToken();

// What the service knows about one connection.
struct ClientState {
    std::string peer;        // for the log
    bool needsToken = false; // TCP clients prove they may connect with the token first
    bool trace = false;
};

class Protocol {
public:
    // token: what TCP clients must present in their hello (empty when TCP is off).
    Protocol(mivexctl::Session &session, std::string token) : session_(session), token_(std::move(token)) {}

    // The reply line (without its newline) to one request line; *close is set when the
    // connection must end after the reply (a TCP client's first line that is not a hello with
    // the token).
    std::string Handle(const std::string &line, ClientState *state, bool *close);
    // The reply to a line longer than kMaxRequestBytes, which is skipped.
    static std::string Oversized();

private:
    // The reply to one line; Handle adds that a TCP client's first line must be its hello.
    std::string Answer(const std::string &line, ClientState *state, bool *close);

    mivexctl::Session &session_;
    const std::string token_;
    Mutex lock_; // one step at a time on the session
};

// Reads request lines from one client and answers each until the client goes away or must be
// let go; a line over the bound is answered with an error and skipped.
void ServeLines(Connection &connection, const Client &client, Protocol &protocol);

} // namespace mivexd
