/*
 * Serves one client: cuts the incoming bytes into lines, passes each to the protocol and writes
 * back one reply line, until the client goes or a request asks to close. A line may span several
 * reads, and an unfinished one is dropped at the end.
 */
#include "protocol.h"

namespace mivexd {

void ServeLines(Connection &connection, const Client &client, Protocol &protocol) {
    ClientState state;
    state.peer = client.peer;
    state.needsToken = client.tcp;
    std::string line;
    bool skipping = false; // inside a line already answered as too long
    char chunk[4096];
    for (;;) {
        const size_t n = connection.Read(chunk, sizeof chunk);
        if (n == 0) return;
        for (size_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (c != '\n') {
                if (skipping) continue;
                // A line of exactly kMaxRequestBytes still fits. The next byte triggers a single
                // error reply, and the rest is discarded up to the newline.
                if (line.size() < kMaxRequestBytes) {
                    line += c;
                    continue;
                }
                skipping = true;
                line.clear();
                if (!connection.Write(Protocol::Oversized() + "\n")) return;
                continue;
            }
            if (skipping) {
                skipping = false;
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) {
                line.clear();
                continue;
            }
            bool close = false;
            // Remembered before Handle, so Trusted is called just when this request cleared the
            // flag.
            const bool untrusted = state.needsToken;
            const std::string reply = protocol.Handle(line, &state, &close);
            line.clear();
            if (untrusted && !state.needsToken) connection.Trusted();
            if (!connection.Write(reply + "\n") || close) return;
        }
    }
}

} // namespace mivexd
