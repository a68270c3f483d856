// --connect on POSIX: mivexd's Unix socket or TCP, through the service client.
#include "description_files.h"
#include "mivex/service_client.hpp"
#include "remote.h"

namespace mivexctl {
namespace {

using mivex::service::Client;

class SocketRemote : public Remote {
public:
    explicit SocketRemote(Client client) : client_(std::move(client)) {}
    RemoteReply Request(const std::string &op, const std::string &members) override {
        const mivex::service::Result<mivex::wire::Value> r = client_.Request(op, members);
        RemoteReply reply;
        reply.answered = r.ok() || r.status.code != mivex::service::Status::kFailed || !r.value.members.empty();
        reply.result = r.value;
        reply.error = r.status.message.empty() ? r.status.name : r.status.message;
        return reply;
    }

private:
    Client client_;
};

std::string Token(const Options &options) {
    const std::string path =
        !options.tokenFile.empty() ? options.tokenFile : mivex::user::ServiceFolder(false) + "/token";
    std::string text, error;
    if (!ReadFile(path, &text, &error)) return std::string();
    return text.substr(0, text.find_first_of("\r\n"));
}

mivex::service::Status Connect(const Options &options, Client *client) {
    const std::string &a = options.connect;
    if (a.rfind("unix:", 0) == 0) return client->ConnectLocal(a.substr(5));
    mivex::service::Status bad;
    bad.code = mivex::service::Status::kFailed;
    if (a.rfind("tcp:", 0) != 0) {
        bad.message = "this build reaches mivexd at unix:PATH or tcp:HOST:PORT";
        return bad;
    }
    const std::string hostPort = a.substr(4);
    const size_t colon = hostPort.rfind(':');
    uint32_t port = 0;
    if (colon == std::string::npos || !ParseWord(hostPort.substr(colon + 1), &port) || port > 0xFFFF) {
        bad.message = "expected tcp:HOST:PORT";
        return bad;
    }
    return client->ConnectTcp(hostPort.substr(0, colon), static_cast<uint16_t>(port), Token(options));
}

} // namespace

std::unique_ptr<Remote> ConnectRemote(const Options &options, std::string *error) {
    Client client;
    const mivex::service::Status connected = Connect(options, &client);
    if (connected.ok()) return std::make_unique<SocketRemote>(std::move(client));
    *error = connected.message;
    return nullptr;
}

} // namespace mivexctl
