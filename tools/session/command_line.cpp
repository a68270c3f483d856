#include "command_line.h"

#include <algorithm>
#include <functional>

#include "mivex/registers.hpp"
#include "steps.h"

namespace mivexctl {
namespace {

bool ParseBlock(const std::string &text, int *out) {
    if (text == "none") {
        *out = -1;
        return true;
    }
    uint32_t v = 0;
    if (!ParseWord(text, &v) || v >= mivex::kBlockCount) return false;
    *out = static_cast<int>(v);
    return true;
}

struct OptionEntry {
    const char *name;
    const char *metavar;
    const char *help;
    const char *what; // what the value must be, for the error line
    std::function<bool(Options *, const std::string &)> apply;
};

bool Word(const std::string &v, uint32_t *out) { return ParseWord(v, out); }
bool Optional(const std::string &v, std::optional<uint32_t> *out) {
    uint32_t w = 0;
    if (!ParseWord(v, &w)) return false;
    *out = w;
    return true;
}

const std::vector<OptionEntry> &ValueOptions() {
    static const std::vector<OptionEntry> entries = {
        {"--serial", "N", "serial number of the simulated base module (default 0x1001)", "a 32-bit number",
         [](Options *o, const std::string &v) { return Word(v, &o->serial); }},
        {"--subtype", "N", "description subtype", "a 32-bit number",
         [](Options *o, const std::string &v) { return Optional(v, &o->subtype); }},
        {"--input-kind", "K", "input kind: 0 fixed ranges, 1 amplifier, 2 attenuator", "a number 0 to 15",
         [](Options *o, const std::string &v) {
             uint32_t k = 0;
             if (!ParseWord(v, &k) || k > 15) return false;
             o->subtype = k;
             return true;
         }},
        {"--fifo-width", "BITS", "FIFO width of the simulated ADC block", "a width in bits",
         [](Options *o, const std::string &v) { return Optional(v, &o->fifoWidth); }},
        {"--fifo-depth", "WORDS", "FIFO depth of the simulated ADC block", "a depth in FIFO words",
         [](Options *o, const std::string &v) { return Optional(v, &o->fifoDepth); }},
        {"--main-block", "I|none", "block index holding ID 1 (default 0)", "a block index 0 to 15 or 'none'",
         [](Options *o, const std::string &v) { return ParseBlock(v, &o->mainBlock); }},
        {"--adc-block", "I|none", "block index holding ID 0x5D (default 1)", "a block index 0 to 15 or 'none'",
         [](Options *o, const std::string &v) { return ParseBlock(v, &o->adcBlock); }},
        {"--params", "FILE", "parameter list: key=value lines (';' comments, #begin/#end sections)", "a file name",
         [](Options *o, const std::string &v) { return !(o->paramsFile = v).empty(); }},
        {"--id-data", "FILE", "ID data: hex bytes ('#' or ';' comments)", "a file name",
         [](Options *o, const std::string &v) { return !(o->idDataFile = v).empty(); }},
        {"--lib", "FILE", "driver library (default: the one beside mivexctl)", "a file name",
         [](Options *o, const std::string &v) { return !(o->library = v).empty(); }},
        {"--shared", "NAME", "drive a simulated board kept in shared memory under NAME", "a name",
         [](Options *o, const std::string &v) { return !(o->shared = v).empty(); }},
        {"--base-name", "NAME", "base module name handed over on attach (default SIMBASE)",
         "a name of at most 31 characters",
         [](Options *o, const std::string &v) { return !v.empty() && v.size() <= 31 && !(o->baseName = v).empty(); }},
        {"--base", "LIB[:OPTIONS]",
         "a base-module library and its options (default: mivexsim, the simulator, with the board the options "
         "above describe)",
         "a library name", [](Options *o, const std::string &v) { return !(o->base = v).empty(); }},
        {"--mode", "M", "capture mode of the service handle (0 to 3)", "a capture mode 0 to 3",
         [](Options *o, const std::string &v) { return ParseWord(v, &o->captureMode) && o->captureMode <= 3; }},
        {"--connect", "unix:PATH|tcp:HOST:PORT|pipe:NAME",
         "run the steps through a running mivexd, whose board keeps its configuration between runs (pipe: on "
         "Windows)",
         "unix:PATH, tcp:HOST:PORT or pipe:NAME",
         [](Options *o, const std::string &v) {
             const bool known = v.rfind("unix:", 0) == 0 || v.rfind("tcp:", 0) == 0 || v.rfind("pipe:", 0) == 0;
             return known && !(o->connect = v).empty();
         }},
        {"--token-file", "FILE", "the token of a mivexd reached over TCP (default: the one beside its socket)",
         "a file name", [](Options *o, const std::string &v) { return !(o->tokenFile = v).empty(); }},
    };
    return entries;
}

struct Flag {
    const char *name;
    const char *shortName;
    bool Options::*field;
    const char *help;
};

constexpr Flag kFlags[] = {
    {"--trace", nullptr, &Options::trace, "print every register access of each step"},
    {"--json", nullptr, &Options::json, "machine-readable output: one JSON document (in the shell, one a line)"},
    {"--strict", nullptr, &Options::strict,
     "a value the board coerced or a settings file cannot keep ends the run with exit status 4 (side effects "
     "and notes do not)"},
    {"--defaults", nullptr, &Options::defaults, "let load apply the driver's defaults for a missing file or section"},
    {"--help", "-h", &Options::help, "this text"},
    {"--version", "-V", &Options::version, "the versions of the tool and of the driver"},
};

// "--trace=on": a flag given a value, as the shell's switches take it.
bool FlagValue(const std::string &text, bool *out) {
    const auto any = [&](std::initializer_list<const char *> words) {
        return std::any_of(words.begin(), words.end(), [&](const char *w) { return EqualNoCase(text, w); });
    };
    if (any({"on", "1", "yes", "true"})) {
        *out = true;
        return true;
    }
    if (!any({"off", "0", "no", "false"})) return false;
    *out = false;
    return true;
}

} // namespace

bool ParseOptions(std::vector<std::string> *args, Options *options, std::string *error) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args->size(); ++i) {
        const std::string &a = (*args)[i];
        const size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const Flag *flag = std::find_if(std::begin(kFlags), std::end(kFlags), [&](const Flag &f) {
            return name == f.name || (f.shortName != nullptr && name == f.shortName);
        });
        if (flag != std::end(kFlags)) {
            if (!FlagValue(eq == std::string::npos ? "on" : a.substr(eq + 1), &(options->*(flag->field)))) {
                *error = "bad value '" + a.substr(eq + 1) + "' for " + name + ": expected on or off (or no value)";
                return false;
            }
            continue;
        }
        if (a.size() < 2 || a[0] != '-' || a[1] != '-' || name == "--ch") {
            rest.push_back(a);
            if (a == "--ch" && i + 1 < args->size()) rest.push_back((*args)[++i]);
            continue;
        }
        const OptionEntry *entry = nullptr;
        for (const OptionEntry &s : ValueOptions())
            if (name == s.name) entry = &s;
        if (entry == nullptr) {
            *error = "unknown option '" + name + "'" + DidYouMean(name, OptionNames()) + " (see 'mivexctl --help')";
            return false;
        }
        std::string value;
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else if (i + 1 < args->size()) {
            value = (*args)[++i];
        } else {
            *error = name + " needs " + entry->what;
            return false;
        }
        if (!entry->apply(options, value)) {
            error->assign("bad value '")
                .append(value)
                .append("' for ")
                .append(name)
                .append(": expected ")
                .append(entry->what);
            return false;
        }
    }
    if (options->mainBlock >= 0 && options->mainBlock == options->adcBlock) {
        *error = "--main-block and --adc-block name the same block";
        return false;
    }
    *args = std::move(rest);
    return true;
}

bool ParseSteps(const std::vector<std::string> &args, std::vector<Step> *steps, std::string *error) {
    size_t i = 0;
    while (i < args.size()) {
        const std::string &w = args[i++];
        Step step;
        step.spec = FindStep(w);
        if (step.spec == nullptr) {
            if (w == "--ch" || w.rfind("--ch=", 0) == 0)
                *error = "--ch belongs after 'set NAME VALUE' or 'get NAME'";
            else
                *error = "unknown step '" + w + "'" + DidYouMean(w, StepWords()) + " (see 'mivexctl --help')";
            return false;
        }
        if (!step.spec->parse(args, &i, &step, error)) return false;
        steps->push_back(std::move(step));
    }
    return true;
}

std::vector<OptionHelp> OptionHelps() {
    std::vector<OptionHelp> list;
    for (const OptionEntry &e : ValueOptions()) list.push_back({e.name, e.metavar, e.help});
    for (const Flag &f : kFlags)
        list.push_back({f.shortName != nullptr ? std::string(f.shortName) + ", " + f.name : f.name, "", f.help});
    return list;
}

std::vector<std::string> OptionNames() {
    std::vector<std::string> names;
    for (const Flag &f : kFlags) names.emplace_back(f.name);
    for (const OptionEntry &e : ValueOptions()) names.emplace_back(e.name);
    names.emplace_back("--ch");
    return names;
}

std::string UsageText() {
    constexpr size_t kColumn = 36;
    const auto row = [](std::string head, const std::string &what) {
        head.resize(head.size() < kColumn ? kColumn : head.size() + 1, ' ');
        return head + what + "\n";
    };
    std::string text = "usage: mivexctl [options] STEP...        (default step: info)\n"
                       "steps, run in order in one session:\n";
    for (const StepSpec &s : StepTable())
        text += row(std::string("  ") + s.word + (*s.synopsis != '\0' ? " " : "") + s.synopsis, s.what);
    text += "options:\n";
    for (const OptionHelp &o : OptionHelps())
        text += row("  " + o.name + (o.metavar.empty() ? "" : " " + o.metavar), o.help);
    text += std::string(kSessionText) + "\n" + kExitText + "\n";
    return text;
}

} // namespace mivexctl
