// mivexctl: drives the WYNMivex driver like its host does, on a simulated base module or the one a
// base-module library reaches.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "remote.h"
#include "run_steps.h"
#include "steps.h"

namespace mivexctl {
namespace {

// A command line that cannot run: one line on standard error and, under --json, one document
// on standard output, as every run under --json prints.
int Refuse(bool json, const std::string &problem) {
    PrintError(problem);
    if (json) std::printf("%s\n", ErrorDocument(problem, kExitUsage).Dump().c_str());
    return kExitUsage;
}

int Main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    // --json counts even on a line whose other options do not parse.
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    if (!ParseOptions(&args, &options, &error)) return Refuse(json, error);
    if (options.help && !options.json) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    if (options.help) args = {"help"};
    if (options.version) args.insert(args.begin(), "version");
    std::vector<Step> steps;
    if (!ParseSteps(args.empty() ? std::vector<std::string>{"info"} : args, &steps, &error))
        return Refuse(options.json, error);
    if (steps.size() == 1 && steps[0].spec == FindStep("help") && !options.json) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }

    if (!options.connect.empty()) return RunRemote(options, steps);

    Session session;
    session.Open(options);
    Json doc = Json::Object();
    const SetupResult &setup = session.Setup();
    if (setup.resetAdc && setup.baseLibrary != mivex::client::kSimulatorLibrary)
        std::fprintf(stderr, "mivexctl: note: this run's capture was the first on the board's shared block, so the "
                             "driver reset the ADC's registers; settings of an earlier run are gone, and this run's "
                             "go when it ends. To keep a configuration, keep the board open: run mivexd on it "
                             "(with the same --base) and reach it with mivexctl --connect\n");
    if (options.trace && !options.json) {
        std::printf("setup (attach, bind, capture):\n");
        if (session.Setup().trace)
            for (const std::string &line : TextLines(*session.Setup().trace)) std::printf("%s\n", line.c_str());
    }
    if (options.trace) doc.Set("setup", ToJson(session.Setup()));

    std::vector<Step> batch;
    int exit = kExitOk;
    for (const Step &step : steps) {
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
    if (options.json && !(steps.size() == 1 && steps[0].spec->run == nullptr)) std::printf("%s\n", doc.Dump().c_str());
    return exit;
}

} // namespace
} // namespace mivexctl

int main(int argc, char **argv) { return mivexctl::Main(argc, argv); }
