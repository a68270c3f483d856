#include "run_steps.h"

#include <algorithm>
#include <cstdio>

#include "line_editor.h"
#include "steps.h"

namespace mivexctl {
namespace {

// Splits at blanks outside double quotes; the quotes themselves are dropped. The flag any marks a
// word as begun even with no characters in it, so get "" gives two words, the second empty. A
// quote left open runs to the end of the line.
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

// "trace on", "json off": a switch of the shell; false when the line is something else.
bool Switch(const std::vector<std::string> &words, Session &session, Options *options, std::string *error) {
    if (words.size() > 2 || (words[0] != "trace" && words[0] != "json")) return false;
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
        *error = "'" + words[0] + "' takes on or off";
        return true;
    }
    const bool on = words[1] == "on";
    if (words[0] == "trace") {
        options->trace = on;
        session.SetTrace(on);
    } else {
        options->json = on;
    }
    return true;
}

// One reply of the shell: the line's problem in JSON mode, or on standard error.
void Reject(const Options &options, const std::string &problem, int exit) {
    if (!options.json) return PrintError(problem);
    std::printf("%s\n", ErrorDocument(problem, exit).Dump().c_str());
    std::fflush(stdout);
}

// What the shell takes: its own words, then the steps (global options are set on its command line).
void ShellHelp(const Options &options) {
    std::string text = "shell words:\n"
                       "  trace on|off       print every register access of each step\n"
                       "  json on|off        one JSON document a line\n"
                       "  history            the lines so far, numbered\n"
                       "  !N, !!             run line N again, or the last line\n"
                       "  help               this text\n"
                       "  exit, quit         leave the shell (so does Ctrl-D)\n"
                       "editing: cursor keys, home, end, Ctrl-A, Ctrl-E, Ctrl-U, Ctrl-K, TAB completes\n"
                       "steps, several on one line run in order:\n";
    for (const StepSpec &s : StepTable()) {
        if (s.run == nullptr || std::string(s.word) == "help") continue;
        std::string head = std::string("  ") + s.word + (*s.synopsis != '\0' ? " " : "") + s.synopsis;
        head.resize(std::max<size_t>(head.size() + 1, 21), ' ');
        text += head + s.what + "\n";
    }
    if (!options.json) {
        std::fputs(text.c_str(), stdout);
        return;
    }
    Json doc = Json::Object();
    doc.Set("usage", Json::String(text));
    doc.Set("exit", Json::Number(kExitOk));
    std::printf("%s\n", doc.Dump().c_str());
    std::fflush(stdout);
}

} // namespace

Json ErrorDocument(const std::string &problem, int exit) {
    Json doc = Json::Object();
    doc.Set("error", Json::String(problem));
    doc.Set("exit", Json::Number(exit));
    return doc;
}

void PrintError(const std::string &problem) { std::fprintf(stderr, "mivexctl: %s\n", problem.c_str()); }

int RunSteps(Session &session, const Options &options, const std::vector<Step> &steps, Json *doc) {
    Json &list = doc->Member("steps", Json::Array());
    int exit = kExitOk;
    for (const Step &step : steps) {
        const StepResult out = session.Run(step);
        if (!options.json) {
            for (const std::string &line : TextLines(out)) std::printf("%s\n", line.c_str());
            // Text goes out before the warnings below, which take the unbuffered standard error,
            // so the two keep their order when both end in one place.
            std::fflush(stdout);
        }
        for (const Warning &w : out.warnings) std::fprintf(stderr, "mivexctl: warning: %s\n", w.message.c_str());
        if (!out.error.empty()) PrintError(out.error);
        // Recorded before the exit test, so the document also holds the step that failed.
        list.Push(ToJson(out));
        if (out.exit != kExitOk) {
            exit = out.exit;
            break;
        }
    }
    doc->Set("exit", Json::Number(exit));
    return exit;
}

int Shell(Session &session, Options options) {
    const bool terminal = InputIsTerminal();
    LineEditor editor(terminal, [](const std::vector<std::string> &before, const std::string &current) {
        return Complete(before, current, true);
    });
    std::vector<std::string> &history = editor.history();
    std::string line;
    int failed = kExitOk;
    if (terminal) std::printf("mivexctl shell: steps as on the command line; 'help' lists them, TAB completes\n");
    while (editor.Read(terminal ? "mivex> " : "", &line)) {
        std::vector<std::string> words = SplitWords(line);
        if (words.empty()) continue;
        if (words[0] == "exit" || words[0] == "quit") break;
        if (words.size() == 1 && words[0] == "help") {
            ShellHelp(options);
            continue;
        }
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
                Reject(options, "no history entry '" + words[0] + "'", kExitUsage);
                failed = failed != kExitOk ? failed : kExitUsage;
                continue;
            }
            if (!options.json) std::printf("%s\n", line.c_str());
            words = SplitWords(line);
        }
        history.push_back(line);
        std::string error;
        if (Switch(words, session, &options, &error)) {
            if (!error.empty()) {
                Reject(options, error, kExitUsage);
                failed = failed != kExitOk ? failed : kExitUsage;
            }
            continue;
        }
        std::vector<Step> steps;
        bool nested = false;
        if (ParseSteps(words, &steps, &error))
            for (const Step &s : steps) nested = nested || s.spec->run == nullptr;
        if (nested) error = "already in the shell";
        if (!error.empty()) {
            Reject(options, error, kExitUsage);
            failed = failed != kExitOk ? failed : kExitUsage;
            continue;
        }
        Json doc = Json::Object();
        const int exit = RunSteps(session, options, steps, &doc);
        failed = failed != kExitOk ? failed : exit;
        if (options.json) {
            std::printf("%s\n", doc.Dump().c_str());
            std::fflush(stdout);
        }
    }
    if (terminal) std::printf("\n");
    return failed;
}

} // namespace mivexctl
