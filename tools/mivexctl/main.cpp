// mivexctl: drives the WYNMivex driver like its host does, on a simulated base module.
#include <cstdio>
#include <string>
#include <vector>

#include "run_steps.h"
#include "steps.h"

namespace mivexctl {
namespace {

// The options and the steps are parsed in full before the session opens, so a mistyped step ends
// with the usage exit code and without any setup of the driver.
int Main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    if (!ParseOptions(&args, &options, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    // The option becomes an ordinary first step, so "--version" followed by other steps runs them
    // all in order.
    if (options.version) args.insert(args.begin(), "version");
    std::vector<Step> steps;
    if (!ParseSteps(args.empty() ? std::vector<std::string>{"info"} : args, &steps, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    // Help on its own needs no session; with JSON output it goes through RunSteps like the others.
    if (steps.size() == 1 && steps[0].spec == FindStep("help") && !options.json) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }

    Session session;
    session.Open(options);
    Json doc = Json::Object();
    if (options.trace && !options.json) {
        std::printf("setup (attach, bind, capture):\n");
        if (session.Setup().trace)
            for (const std::string &line : TextLines(*session.Setup().trace)) std::printf("%s\n", line.c_str());
    }
    if (options.trace) doc.Set("setup", ToJson(session.Setup()));

    std::vector<Step> batch;
    int exit = kExitOk;
    for (const Step &step : steps) {
        // A step without a run function starts the shell. The steps before it form one batch: A,
        // shell, B runs A, then the shell, then B, and stops at the first exit code that is not
        // kExitOk.
        if (step.spec->run != nullptr) {
            batch.push_back(step);
            continue;
        }
        exit = RunSteps(session, options, batch, &doc);
        batch.clear();
        if (exit != kExitOk) break;
        exit = Shell(session, options);
        if (exit != kExitOk) break;
    }
    if (exit == kExitOk && !batch.empty()) exit = RunSteps(session, options, batch, &doc);
    // The document is printed once at the end, also after a failure, but not when the shell was
    // the only step.
    if (options.json && !(steps.size() == 1 && steps[0].spec->run == nullptr)) std::printf("%s\n", doc.Dump().c_str());
    return exit;
}

} // namespace
} // namespace mivexctl

int main(int argc, char **argv) { return mivexctl::Main(argc, argv); }
