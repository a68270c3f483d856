#include "protocol.h"

namespace mivexd {

const char *NoPlace(const Places &taken, bool tcp) {
    if (!tcp) return taken.local < kMaxClients ? nullptr : "all places for local clients taken";
    if (taken.tcp >= kMaxClients) return "all places for TCP clients taken";
    return taken.waiting < kMaxWaitingTcp ? nullptr : "too many TCP clients waiting to show the token";
}

void ServeLines(Connection &connection, const Client &client, Protocol &protocol) {
    ClientState state;
    state.peer = client.peer;
    state.needsToken = client.tcp;
    std::string line;
    bool skipping = false; // inside a line already answered as too long
    char chunk[4096];
    for (;;) {
        const size_t n = connection.Read(chunk, sizeof chunk);
        if (n == 0) {
            if (connection.Late())
                LogLine("let go TCP client " + client.peer + ": no hello within " + std::to_string(kHelloSeconds) +
                        " s of connecting");
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (c != '\n') {
                if (skipping) continue;
                if (line.size() < kMaxRequestBytes) {
                    line += c;
                    continue;
                }
                skipping = true;
                line.clear();
                if (!connection.Write(Protocol::Oversized() + "\n")) return;
                if (state.needsToken) {
                    LogLine("refused TCP client " + client.peer + ": a line over the bound before the hello");
                    return;
                }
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
            const bool untrusted = state.needsToken;
            const std::string reply = protocol.Handle(line, &state, &close);
            line.clear();
            if (untrusted && !state.needsToken) connection.Trusted();
            if (!connection.Write(reply + "\n") || close) return;
        }
    }
}

} // namespace mivexd
