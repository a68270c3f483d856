// mivexctl: drives the WYNMivex driver like its host does, on a simulated base module.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "session.h"

namespace mivexctl {
namespace {

void PrintError(const std::string &problem) { std::fprintf(stderr, "mivexctl: %s\n", problem.c_str()); }

// Runs the steps in order and stops at the first that fails; returns the exit status.
int RunSteps(Session &session, const Options &options, const std::vector<Step> &steps, Json *doc) {
    Json list = Json::Array();
    int exit = kExitOk;
    for (const Step &step : steps) {
        if (step.kind == StepKind::Help) {
            if (!options.json) std::fputs(UsageText(), stdout);
            continue;
        }
        StepOutput out = session.Run(step);
        if (!options.json) {
            for (const std::string &line : out.lines) std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
        if (!out.error.empty()) PrintError(out.error);
        list.Push(std::move(out.json));
        if (out.exit != kExitOk) {
            exit = out.exit;
            break;
        }
    }
    doc->Set("steps", std::move(list));
    doc->Set("exit", Json::Number(exit));
    return exit;
}

std::vector<std::string> SplitWords(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

int Shell(Session &session, const Options &options) {
    std::vector<std::string> history;
    std::string line;
    std::printf("mivexctl shell: steps as on the command line; 'help', 'names', 'history', '!N', '!!', 'exit'\n");
    for (;;) {
        std::printf("mivex> ");
        std::fflush(stdout);
        if (!std::getline(std::cin, line)) break;
        std::vector<std::string> words = SplitWords(line);
        if (words.empty()) continue;
        if (words[0] == "exit" || words[0] == "quit") break;
        if (words[0] == "history") {
            for (size_t i = 0; i < history.size(); ++i) std::printf("%4zu  %s\n", i + 1, history[i].c_str());
            continue;
        }
        if (words[0][0] == '!') {
            uint32_t n = 0;
            const std::string ref = words[0].substr(1);
            if (ref == "!" && !history.empty()) {
                line = history.back();
            } else if (ParseWord(ref, &n) && n >= 1 && n <= history.size()) {
                line = history[n - 1];
            } else {
                PrintError("no history entry '" + words[0] + "'");
                continue;
            }
            std::printf("%s\n", line.c_str());
            words = SplitWords(line);
        }
        history.push_back(line);
        std::vector<Step> steps;
        std::string error;
        if (!ParseSteps(words, &steps, &error)) {
            PrintError(error);
            continue;
        }
        bool nested = false;
        for (const Step &s : steps) nested = nested || s.kind == StepKind::Shell;
        if (nested) {
            PrintError("already in the shell");
            continue;
        }
        Json doc = Json::Object();
        RunSteps(session, options, steps, &doc);
        if (options.json) std::printf("%s\n", doc.Dump().c_str());
    }
    std::printf("\n");
    return kExitOk;
}

int Main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    if (!ParseOptions(&args, &options, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    std::vector<Step> steps;
    if (!ParseSteps(args.empty() ? std::vector<std::string>{"info"} : args, &steps, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    if (steps.size() == 1 && steps[0].kind == StepKind::Help) {
        std::fputs(UsageText(), stdout);
        return kExitOk;
    }

    Session session;
    session.Open(options);
    Json doc = Json::Object();
    if (options.trace && !options.json) {
        std::printf("setup (attach, bind, capture):\n");
        for (const std::string &line : session.SetupOutput().lines) std::printf("%s\n", line.c_str());
    }
    if (options.trace) doc.Set("setup", session.SetupOutput().json);

    std::vector<Step> batch;
    int exit = kExitOk;
    for (const Step &step : steps) {
        if (step.kind != StepKind::Shell) {
            batch.push_back(step);
            continue;
        }
        exit = RunSteps(session, options, batch, &doc);
        batch.clear();
        if (exit != kExitOk) break;
        exit = Shell(session, options);
    }
    if (exit == kExitOk && !batch.empty()) exit = RunSteps(session, options, batch, &doc);
    if (options.json) std::printf("%s\n", doc.Dump().c_str());
    return exit;
}

} // namespace
} // namespace mivexctl

int main(int argc, char **argv) { return mivexctl::Main(argc, argv); }
