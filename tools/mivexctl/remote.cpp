#include "remote.h"

#include <cstdio>

#include "host.h"
#include "run_steps.h"
#include "steps.h"

namespace mivexctl {
namespace {

using mivex::wire::Quote;
using mivex::wire::Value;

// The request members of a step, as mivexd takes them.
std::string Members(const Step &step) {
    std::string m;
    const auto add = [&](const std::string &name, const std::string &json) {
        m += (m.empty() ? "" : ",") + Quote(name) + ":" + json;
    };
    if (step.setting != nullptr) add("name", Quote(step.setting->name));
    if (!step.valueText.empty()) add("value", mivex::wire::Number(step.value));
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

bool StrictFails(const Value &result) {
    if (const Value *details = result.Find("warningDetails"))
        for (const Value &d : details->items)
            if (const Value *kind = d.Find("kind"))
                if (kind->string == "coerced" || kind->string == "not-kept") return true;
    return false;
}

// Prints one step's reply as the local run prints its result; returns its exit status.
int Print(const RemoteReply &reply, const Options &options) {
    if (!reply.answered) {
        PrintError("the connection to mivexd at " + options.connect + " was lost");
        return kExitSetup;
    }
    if (const Value *text = reply.result.Find("text"))
        for (const Value &line : text->items) std::printf("%s\n", line.string.c_str());
    std::fflush(stdout);
    if (const Value *warnings = reply.result.Find("warnings"))
        for (const Value &w : warnings->items) std::fprintf(stderr, "mivexctl: warning: %s\n", w.string.c_str());
    if (const Value *error = reply.result.Find("error")) PrintError(error->string);
    const Value *exit = reply.result.Find("exit");
    if (exit == nullptr) { // refused before it ran: the reply's own message
        PrintError(reply.error);
        return kExitUsage;
    }
    const int status = static_cast<int>(exit->number);
    return status == kExitOk && options.strict && StrictFails(reply.result) ? kExitNotAsAsked : status;
}

} // namespace

int RunRemote(const Options &options, const std::vector<Step> &steps) {
    if (options.json) {
        PrintError("--json with --connect: ask mivexd in its own JSON protocol (docs/protocol.md)");
        std::printf("%s\n", ErrorDocument("--json with --connect is not available", kExitUsage).Dump().c_str());
        return kExitUsage;
    }
    std::string error;
    const std::unique_ptr<Remote> remote = ConnectRemote(options, &error);
    if (remote == nullptr) {
        PrintError("cannot reach mivexd at " + options.connect + ": " + error);
        return kExitSetup;
    }
    if (options.trace) remote->Request("trace", "\"on\":true");
    for (const Step &step : steps) {
        if (step.spec->run == nullptr) {
            PrintError("the shell is not available with --connect");
            return kExitUsage;
        }
        const int exit = Print(remote->Request(step.spec->word, Members(step)), options);
        if (exit != kExitOk) return exit;
    }
    return kExitOk;
}

} // namespace mivexctl
