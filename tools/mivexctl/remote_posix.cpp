#include "remote.h"

#include <cstdio>
#include <fstream>

#include "host.h"
#include "mivex/service_client.hpp"
#include "run_steps.h"
#include "steps.h"

namespace mivexctl {
namespace {

using mivex::service::Client;
using mivex::wire::Quote;
using mivex::wire::Value;

std::string Number(double v) { return mivex::wire::Number(v); }

// The request members of a step, as mivexd takes them.
std::string Members(const Step &step) {
    std::string m;
    const auto add = [&](const std::string &name, const std::string &json) {
        m += (m.empty() ? "" : ",") + Quote(name) + ":" + json;
    };
    if (step.setting != nullptr) add("name", Quote(step.setting->name));
    if (!step.valueText.empty()) add("value", Number(step.value));
    if (step.channel && step.setting != nullptr && step.setting->perChannel) add("ch", std::to_string(*step.channel));
    if (!step.file.empty()) add("file", Quote(AbsolutePath(step.file)));
    if (!step.section.empty()) add("section", Quote(step.section));
    if (step.spec == FindStep("raw")) {
        add("code", std::to_string(step.code));
        std::string words;
        for (uint32_t w : step.words) words += (words.empty() ? "" : ",") + std::to_string(w);
        add("words", "[" + words + "]");
    }
    return m;
}

std::string Token(const Options &options) {
    const std::string path =
        !options.tokenFile.empty() ? options.tokenFile : mivex::user::ServiceFolder(false) + "/token";
    std::ifstream in(path);
    std::string token;
    std::getline(in, token);
    return token;
}

mivex::service::Status Connect(const Options &options, Client *client) {
    const std::string &a = options.connect;
    if (a.rfind("unix:", 0) == 0) return client->ConnectLocal(a.substr(5));
    const std::string hostPort = a.substr(4);
    const size_t colon = hostPort.rfind(':');
    uint32_t port = 0;
    if (colon == std::string::npos || !ParseWord(hostPort.substr(colon + 1), &port) || port > 0xFFFF) {
        mivex::service::Status bad;
        bad.code = mivex::service::Status::kFailed;
        bad.message = "bad address '" + a + "': expected tcp:HOST:PORT";
        return bad;
    }
    return client->ConnectTcp(hostPort.substr(0, colon), static_cast<uint16_t>(port), Token(options));
}

bool StrictFails(const Value &result) {
    if (const Value *details = result.Find("warningDetails"))
        for (const Value &d : details->items)
            if (const Value *kind = d.Find("kind"))
                if (kind->string == "coerced" || kind->string == "not-kept") return true;
    return false;
}

// Prints one step's reply as the local run prints its result; returns its exit status.
int Print(const mivex::service::Result<Value> &reply, const Options &options) {
    if (const Value *text = reply.value.Find("text"))
        for (const Value &line : text->items) std::printf("%s\n", line.string.c_str());
    std::fflush(stdout);
    for (const std::string &w : reply.warnings) std::fprintf(stderr, "mivexctl: warning: %s\n", w.c_str());
    const Value *exit = reply.value.Find("exit");
    const Value *error = reply.value.Find("error");
    if (error != nullptr) PrintError(error->string);
    if (exit == nullptr) { // refused before it ran: the reply's own message
        PrintError(reply.status.message.empty() ? reply.status.name : reply.status.message);
        return kExitUsage;
    }
    const int status = static_cast<int>(exit->number);
    return status == kExitOk && options.strict && StrictFails(reply.value) ? kExitNotAsAsked : status;
}

} // namespace

int RunRemote(const Options &options, const std::vector<Step> &steps) {
    if (options.json) {
        PrintError("--json with --connect: ask mivexd in its own JSON protocol (docs/protocol.md)");
        std::printf("%s\n", ErrorDocument("--json with --connect is not available", kExitUsage).Dump().c_str());
        return kExitUsage;
    }
    Client client;
    const mivex::service::Status connected = Connect(options, &client);
    if (!connected.ok()) {
        PrintError("cannot reach mivexd at " + options.connect + ": " + connected.message);
        return kExitSetup;
    }
    if (options.trace) client.Request("trace", "\"on\":true");
    for (const Step &step : steps) {
        if (step.spec->run == nullptr) {
            PrintError("the shell is not available with --connect");
            return kExitUsage;
        }
        const int exit = Print(client.Request(step.spec->word, Members(step)), options);
        if (exit != kExitOk) return exit;
    }
    return kExitOk;
}

} // namespace mivexctl
