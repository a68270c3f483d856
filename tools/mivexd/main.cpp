// mivexd: keeps one submodule open on a base module and serves it to local clients as JSON lines.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "os.h"
#include "protocol.h"
#include "session.h"

namespace mivexd {
namespace {

// Failed covers the folder, the token file and serving; setup means the submodule did not open
// properly.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSetup = 3;

const char *const kUsage =
    "usage: mivexd [options]\n"
    "Opens the submodule once (the driver beside mivexd, on the simulated base module unless told\n"
    "otherwise) and serves it, one JSON request per line, until SIGTERM or SIGINT (Ctrl-C).\n"
    "  --listen unix:PATH        the local socket (default: socket in an owner-only folder, see below)\n"
    "  --listen pipe:NAME        on Windows, the named pipe (default \\\\.\\pipe\\mivexd-USER)\n"
    "  --listen tcp:HOST:PORT    also listen on TCP; every client must first send the token\n"
    "  --token-file FILE         where the TCP token is written (default: token beside the socket)\n"
    "  --help, --version\n"
    "The board and driver options of mivexctl apply: --base LIB[:OPTIONS], --serial, --input-kind,\n"
    "--params, --id-data, --lib, --shared, --base-name, --mode, --fifo-width, --fifo-depth,\n"
    "--main-block, --adc-block.\n"
    "Protocol: docs/protocol.md. Default folder: $XDG_RUNTIME_DIR/mivexd, else /tmp/mivexd-UID-NAME\n"
    "(NAME: a secret name of the user's, from ~/.mivex-names).\n";

struct DaemonOptions {
    Listen listen;
    std::string tokenFile;
};

// Local and TCP endpoints fill separate fields, so both can be given in two options. A second one
// of the same kind replaces the first.
bool ParseListen(const std::string &text, Listen *listen, std::string *error) {
    const std::string local = LocalScheme();
    if (text.rfind(local + ":", 0) == 0 && text.size() > local.size() + 1) {
        listen->local = text.substr(local.size() + 1);
        return true;
    }
    // The last colon splits host from port, so a host may contain colons itself. An index above 4
    // means there is at least one character between "tcp:" and that colon.
    const size_t colon = text.rfind(':');
    if (text.rfind("tcp:", 0) == 0 && colon > 4) {
        const std::string port = text.substr(colon + 1);
        char *end = nullptr;
        const unsigned long n = std::strtoul(port.c_str(), &end, 10);
        // The end pointer must reach the end of the text, so "80x" is refused, and the limit keeps
        // the cast to 16 bits exact.
        if (!port.empty() && *end == '\0' && n <= 65535) {
            listen->tcp = true;
            listen->host = text.substr(4, colon - 4);
            listen->port = static_cast<uint16_t>(n);
            return true;
        }
    }
    *error = "bad --listen '" + text + "': expected " + local + ":PATH or tcp:HOST:PORT";
    return false;
}

// Takes mivexd's own options out of args; what remains is for the tool's session.
bool ParseOwn(std::vector<std::string> *args, DaemonOptions *options, bool *done, std::string *error) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args->size(); ++i) {
        const std::string &a = (*args)[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            *done = true;
            return true;
        }
        if (a == "--version") {
            std::printf("mivexd %s, protocol %d\n", MIVEXD_VERSION, kProtocolVersion);
            *done = true;
            return true;
        }
        // Unknown options are kept in order, together with their values, for the tool's own
        // parser.
        if (a != "--listen" && a != "--token-file") {
            rest.push_back(a);
            continue;
        }
        if (i + 1 >= args->size()) {
            *error = a + " needs a value";
            return false;
        }
        const std::string &value = (*args)[++i];
        if (a == "--token-file") {
            options->tokenFile = value;
        } else if (!ParseListen(value, &options->listen, error)) {
            return false;
        }
    }
    *args = std::move(rest);
    return true;
}

// Opens the session, serves it until told to stop, and deletes the submodule on the way out.
int Run(const DaemonOptions &own, const mivexctl::Options &options, const std::string &token) {
    std::string error;
    bool served = false;
    {
        // The inner scope ends the session before the final message says that the submodule is
        // deleted. The protocol is declared after the session it uses, so it is destroyed first.
        mivexctl::Session session;
        session.Open(options);
        std::vector<mivexctl::Step> info;
        mivexctl::ParseSteps({"info"}, &info, &error);
        // Running the info step shows whether opening worked. If it did not, its own text is
        // logged and no endpoint is opened.
        const mivexctl::StepResult opened = session.Run(info.front());
        if (opened.exit != mivexctl::kExitOk) {
            for (const std::string &line : mivexctl::TextLines(opened)) LogLine(line);
            return kExitSetup;
        }
        Protocol protocol(session, token);
        // Blocks until the daemon is told to stop or serving fails. The lambdas capture by
        // reference, which holds because the protocol and the options outlive this call.
        served = Serve(
            own.listen, [&protocol](Connection &c, const Client &client) { ServeLines(c, client, protocol); },
            [&own](const std::vector<std::string> &endpoints) {
                for (const std::string &e : endpoints) LogLine("listening on " + e);
                if (own.listen.tcp) LogLine("token in " + own.tokenFile);
                LogLine("ready");
            },
            &error);
    }
    if (!served) {
        LogLine(error);
        return kExitFailed;
    }
    LogLine("stopped; submodule deleted");
    return kExitOk;
}

int Main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    DaemonOptions own;
    mivexctl::Options options;
    bool done = false;
    std::string error;
    if (!ParseOwn(&args, &own, &done, &error) || (!done && !mivexctl::ParseOptions(&args, &options, &error))) {
        LogLine(error + " (see 'mivexd --help')");
        return kExitUsage;
    }
    if (done) return kExitOk;
    if (!args.empty()) {
        LogLine("unexpected argument '" + args[0] + "' (see 'mivexd --help')");
        return kExitUsage;
    }

    if (own.listen.local.empty()) {
        if (!PrivateFolder(DefaultFolder(), &error)) {
            LogLine(error);
            return kExitFailed;
        }
        own.listen.local = DefaultLocalEndpoint(DefaultFolder());
    }
    std::string token;
    if (own.listen.tcp) {
        token = RandomToken();
        // Beside the socket, so that two services on sockets of their own never share one.
        const std::string folder = TokenFolder(own.listen.local);
        if (own.tokenFile.empty() && !PrivateFolder(folder, &error)) {
            LogLine(error);
            return kExitFailed;
        }
        if (own.tokenFile.empty()) own.tokenFile = folder + "/token";
        if (token.empty() || !WriteOwnerOnlyFile(own.tokenFile, token + "\n", &error)) {
            LogLine(token.empty() ? "no random source for the TCP token" : error);
            return kExitFailed;
        }
    }

    const int exit = Run(own, options, token);
    if (own.listen.tcp) RemoveFile(own.tokenFile);
    return exit;
}

} // namespace
} // namespace mivexd

int main(int argc, char **argv) { return mivexd::Main(argc, argv); }
