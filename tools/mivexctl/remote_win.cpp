// --connect on Windows: mivexd's named pipe (pipe:NAME, the pipe's full name).
#include "pipe.h"
#include "remote.h"

namespace mivexctl {
namespace {

constexpr size_t kMaxReplyBytes = 16u << 20; // longer than any reply mivexd sends

class PipeRemote : public Remote {
public:
    explicit PipeRemote(std::unique_ptr<PipeClient> pipe) : pipe_(std::move(pipe)) {}

    RemoteReply Request(const std::string &op, const std::string &members) override {
        RemoteReply reply;
        std::string line = "{\"id\":" + std::to_string(nextId_++) + ",\"op\":" + mivex::wire::Quote(op);
        if (!members.empty()) line += "," + members;
        std::string text;
        mivex::wire::Value v;
        if (!pipe_->WriteAll(line + "}\n") || !pipe_->ReadLine(&text, kMaxReplyBytes) ||
            !mivex::wire::Reader::Parse(text, &v, nullptr))
            return reply;
        reply.answered = true;
        if (const mivex::wire::Value *result = v.Find("result")) reply.result = *result;
        if (const mivex::wire::Value *error = v.Find("error"))
            if (const mivex::wire::Value *message = error->Find("message")) reply.error = message->string;
        return reply;
    }

private:
    std::unique_ptr<PipeClient> pipe_;
    unsigned nextId_ = 1;
};

} // namespace

std::unique_ptr<Remote> ConnectRemote(const Options &options, std::string *error) {
    const std::string &a = options.connect;
    if (a.rfind("pipe:", 0) != 0) {
        *error = "this build reaches mivexd at pipe:NAME, its named pipe (\\\\.\\pipe\\mivexd-USER by default)";
        return nullptr;
    }
    auto pipe = std::make_unique<PipeClient>();
    if (!pipe->Open(a.substr(5), error)) return nullptr;
    return std::make_unique<PipeRemote>(std::move(pipe));
}

} // namespace mivexctl
