// mivexd's request handling: one line in, one reply out, on the service's session, which loads
// the driver and the simulated base module as libraries, as mivexd does. Each input is handled
// twice: for a TCP client that has not shown the token yet (only a hello with it may pass) and
// for a local client. Every reply must be one JSON object of valid UTF-8 carrying "id" and
// "ok", an error reply an error of a known kind; a refused first TCP line must end the
// connection; no log line may hold the token. Files named in requests are kept in the scratch
// folder, and a save's files go again after it, so that no file grows from input to input.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "mivex/abi.h"
#include "mivex/wire.hpp"
#include "protocol.h"
#include "steps.h"

namespace {

using mivex::wire::Value;

constexpr const char *kToken = "fuzz-token";

// Settings files the requests may name, by their bare names, in the scratch folder.
void WriteFixtures() {
    const std::pair<const char *, const char *> files[] = {
        {"board.ini", "[ADC]\nInputRange0=2.0\nSamplingRate=100000000.0\nClockSource=129\n"},
        {"fixed-ranges.ini", "[ADC]\r\nInputRange0=10.0\r\nInputRange1=0.5\r\nChannelMask=3\r\n"},
        {"cp1252.ini", "[Pr\xfc"
                       "fstand]\r\nInputRange0=2.0\r\n[ADC]\r\nUnbekannt\xe4=1\r\n"},
    };
    for (const auto &f : files) {
        const std::string path = fuzz::ScratchDir() + "/" + f.first;
        FILE *out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) fuzz::Fail("fopen", path);
        std::fputs(f.second, out);
        std::fclose(out);
    }
}

// The value as one line of JSON again.
std::string Line(const Value &v) {
    std::string out;
    switch (v.kind) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Bool:
        return v.boolean ? "true" : "false";
    case Value::Kind::Number:
        return v.text;
    case Value::Kind::String:
        return mivex::wire::Quote(v.string);
    case Value::Kind::Array:
        for (const Value &item : v.items) out += (out.empty() ? "" : ",") + Line(item);
        return "[" + out + "]";
    case Value::Kind::Object:
        for (const auto &m : v.members)
            out += (out.empty() ? "" : ",") + mivex::wire::Quote(m.first) + ":" + Line(m.second);
        return "{" + out + "}";
    }
    return out;
}

// The line to run, or false for one that could make the service touch files outside the
// scratch folder: a request's file is a bare name there (anything with a folder part is not
// run), and a raw settings-file command (its path is in the record) is not run.
bool InScratch(std::string *line) {
    Value request;
    if (!mivex::wire::Reader::Parse(*line, &request, nullptr) || request.kind != Value::Kind::Object) return true;
    const Value *code = request.Find("code");
    if (code != nullptr && (code->number == ADC_WRITE_SETTINGS || code->number == ADC_READ_SETTINGS)) return false;
    bool named = false;
    for (auto &m : request.members) {
        if (m.first != "file" || !m.second.IsString()) continue;
        std::string &name = m.second.string;
        if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") return false;
        name.insert(0, fuzz::ScratchDir() + "/");
        named = true;
    }
    if (named) *line = Line(request);
    return true;
}

struct Service {
    mivexctl::Session session;
    mivexd::Protocol protocol{session, kToken};

    Service() {
        WriteFixtures();
        session.Open(mivexctl::Options{});
        std::vector<mivexctl::Step> info;
        std::string error;
        mivexctl::ParseSteps({"info"}, &info, &error);
        const mivexctl::StepResult opened = session.Run(info.front());
        FUZZ_CHECK(opened.exit == mivexctl::kExitOk, "no usable submodule: " + opened.error);
    }
};

bool ValidUtf8(const std::string &s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) < 0x80) continue;
        const size_t n = mivex::wire::Utf8Length(s, i);
        if (n == 0) return false;
        i += n - 1;
    }
    return true;
}

void CheckReply(const std::string &reply) {
    FUZZ_CHECK(reply.find('\n') == std::string::npos, reply);
    FUZZ_CHECK(ValidUtf8(reply), reply);
    Value v;
    std::string error;
    FUZZ_CHECK(mivex::wire::Reader::Parse(reply, &v, &error), error + ": " + reply);
    FUZZ_CHECK(v.kind == Value::Kind::Object && v.Find("id") != nullptr, reply);
    const Value *ok = v.Find("ok");
    FUZZ_CHECK(ok != nullptr && ok->kind == Value::Kind::Bool, reply);
    if (ok->boolean) return;
    const Value *e = v.Find("error");
    const Value *kind = e != nullptr ? e->Find("kind") : nullptr;
    FUZZ_CHECK(kind != nullptr && kind->IsString(), reply);
    const std::string &k = kind->string;
    FUZZ_CHECK(k == "request" || k == "auth" || k == "driver" || k == "setup", reply);
}

} // namespace

// The service's log, checked instead of written: the fuzzer's own output stays readable.
void mivexd::LogLine(const std::string &line) { FUZZ_CHECK(line.find(kToken) == std::string::npos, line); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Service *service = new Service();
    std::string line(reinterpret_cast<const char *>(data), size);
    line = line.substr(0, line.find('\n'));
    if (line.size() > mivexd::kMaxRequestBytes || !InScratch(&line)) return 0;

    mivexd::ClientState tcp;
    tcp.peer = "fuzz";
    tcp.needsToken = true;
    bool close = false;
    std::string reply = service->protocol.Handle(line, &tcp, &close);
    CheckReply(reply);
    FUZZ_CHECK(close == tcp.needsToken, "a TCP client without the token stays: " + reply);

    mivexd::ClientState local;
    reply = service->protocol.Handle(line, &local, &close);
    CheckReply(reply);
    FUZZ_CHECK(!close, "a local client let go: " + reply);
    if (line.find("save") != std::string::npos) {
        for (const auto &entry : std::filesystem::directory_iterator(fuzz::ScratchDir()))
            std::filesystem::remove_all(entry.path());
        WriteFixtures();
    }
    return 0;
}
