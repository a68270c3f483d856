#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "sim_board.h"

namespace mivexctl {
namespace {

// The bound is checked on the unsigned number, before the cast: 0xFFFFFFFF cast first could become
// -1 and pass for 'none'. On a bad value *out keeps what it had.
bool ParseBlock(const std::string &text, int *out) {
    if (text == "none") {
        *out = -1;
        return true;
    }
    uint32_t v = 0;
    if (!ParseWord(text, &v) || v >= SIM_BLOCKS) return false;
    *out = static_cast<int>(v);
    return true;
}

struct OptionEntry {
    const char *name;
    const char *what; // what the value must be, for the error line
    std::function<bool(Options *, const std::string &)> apply;
};

bool Word(const std::string &v, uint32_t *out) { return ParseWord(v, out); }
// Stores the word on success alone, so an option that was not given stays empty and can be told
// from a given 0.
bool Optional(const std::string &v, std::optional<uint32_t> *out) {
    uint32_t w = 0;
    if (!ParseWord(v, &w)) return false;
    *out = w;
    return true;
}

const std::vector<OptionEntry> &ValueOptions() {
    static const std::vector<OptionEntry> entries = {
        {"--serial", "a 32-bit number", [](Options *o, const std::string &v) { return Word(v, &o->serial); }},
        {"--subtype", "a 32-bit number", [](Options *o, const std::string &v) { return Optional(v, &o->subtype); }},
        {"--input-kind", "a number 0 to 15",
         [](Options *o, const std::string &v) {
             uint32_t k = 0;
             if (!ParseWord(v, &k) || k > 15) return false;
             o->subtype = k;
             return true;
         }},
        {"--fifo-width", "a width in bits",
         [](Options *o, const std::string &v) { return Optional(v, &o->fifoWidth); }},
        {"--fifo-depth", "a depth in FIFO words",
         [](Options *o, const std::string &v) { return Optional(v, &o->fifoDepth); }},
        {"--main-block", "a block index 0 to 15 or 'none'",
         [](Options *o, const std::string &v) { return ParseBlock(v, &o->mainBlock); }},
        {"--adc-block", "a block index 0 to 15 or 'none'",
         [](Options *o, const std::string &v) { return ParseBlock(v, &o->adcBlock); }},
        {"--params", "a file name", [](Options *o, const std::string &v) { return !(o->paramsFile = v).empty(); }},
        {"--id-data", "a file name", [](Options *o, const std::string &v) { return !(o->idDataFile = v).empty(); }},
        {"--lib", "a file name", [](Options *o, const std::string &v) { return !(o->library = v).empty(); }},
        {"--shared", "a name", [](Options *o, const std::string &v) { return !(o->shared = v).empty(); }},
        {"--base-name", "a name of at most 31 characters",
         [](Options *o, const std::string &v) { return !v.empty() && v.size() <= 31 && !(o->baseName = v).empty(); }},
        {"--mode", "a capture mode 0 to 3",
         [](Options *o, const std::string &v) { return ParseWord(v, &o->captureMode) && o->captureMode <= 3; }},
    };
    return entries;
}

bool IsStepWord(const std::string &w) {
    static const char *const words[] = {"info",  "show", "set",   "get",  "load", "save",
                                        "pages", "raw",  "names", "help", "shell"};
    for (const char *s : words)
        if (w == s) return true;
    return false;
}

// The optional "--ch N" after a set or get.
bool TakeChannel(const std::vector<std::string> &args, size_t *i, Step *step, std::string *error) {
    if (*i >= args.size()) return true;
    const std::string &a = args[*i];
    std::string value;
    if (a == "--ch") {
        if (*i + 1 >= args.size()) {
            *error = "--ch needs a channel number";
            return false;
        }
        value = args[*i + 1];
        *i += 2;
    } else if (a.rfind("--ch=", 0) == 0) {
        value = a.substr(5);
        *i += 1;
    } else {
        return true;
    }
    uint32_t ch = 0;
    if (!ParseWord(value, &ch)) {
        *error = "bad channel number '" + value + "'";
        return false;
    }
    if (!step->setting->perChannel) {
        *error = "'" + std::string(step->setting->name) + "' is not a per-channel setting; drop --ch";
        return false;
    }
    step->channel = ch;
    return true;
}

bool Need(const std::vector<std::string> &args, size_t i, size_t count, const char *step, const char *what,
          std::string *error) {
    if (i + count <= args.size()) return true;
    *error = std::string("'") + step + "' needs " + what;
    return false;
}

const Setting *Named(const std::string &name, std::string *error) {
    const Setting *s = FindSetting(name);
    if (s == nullptr) *error = "unknown setting '" + name + "' (see 'mivexctl names')";
    return s;
}

} // namespace

bool ParseWord(const std::string &text, uint32_t *out) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool ParseReal(const std::string &text, double *out) {
    if (text.empty() || text[0] == ' ') return false;
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseOptions(std::vector<std::string> *args, Options *options, std::string *error) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args->size(); ++i) {
        const std::string &a = (*args)[i];
        if (a.size() < 2 || a[0] != '-' || a[1] != '-' || a == "--ch" || a.rfind("--ch=", 0) == 0) {
            rest.push_back(a);
            if (a == "--ch" && i + 1 < args->size()) rest.push_back((*args)[++i]);
            continue;
        }
        if (a == "--trace") {
            options->trace = true;
            continue;
        }
        if (a == "--json") {
            options->json = true;
            continue;
        }
        const size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const OptionEntry *entry = nullptr;
        for (const OptionEntry &s : ValueOptions())
            if (name == s.name) entry = &s;
        if (entry == nullptr) {
            *error = "unknown option '" + name + "' (see 'mivexctl help')";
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
        if (w == "info") {
            step.kind = StepKind::Info;
        } else if (w == "show") {
            step.kind = StepKind::Show;
        } else if (w == "pages") {
            step.kind = StepKind::Pages;
        } else if (w == "names") {
            step.kind = StepKind::Names;
        } else if (w == "help") {
            step.kind = StepKind::Help;
        } else if (w == "shell") {
            step.kind = StepKind::Shell;
        } else if (w == "set") {
            step.kind = StepKind::Set;
            if (!Need(args, i, 2, "set", "a setting name and a value", error)) return false;
            if ((step.setting = Named(args[i], error)) == nullptr) return false;
            if (!step.setting->set) {
                *error = "'" + args[i] + "' is read only";
                return false;
            }
            step.valueText = args[i + 1];
            uint32_t word = 0;
            const bool ok =
                step.setting->integer ? ParseWord(step.valueText, &word) : ParseReal(step.valueText, &step.value);
            if (!ok) {
                *error = "bad value '" + step.valueText + "' for " + step.setting->name + ": expected " +
                         (step.setting->integer ? "a whole number 0 to 0xFFFFFFFF" : "a number");
                return false;
            }
            if (step.setting->integer) step.value = word;
            i += 2;
            if (!TakeChannel(args, &i, &step, error)) return false;
        } else if (w == "get") {
            step.kind = StepKind::Get;
            if (!Need(args, i, 1, "get", "a setting name", error)) return false;
            if ((step.setting = Named(args[i], error)) == nullptr) return false;
            ++i;
            if (!TakeChannel(args, &i, &step, error)) return false;
        } else if (w == "load" || w == "save") {
            step.kind = w == "load" ? StepKind::Load : StepKind::Save;
            if (!Need(args, i, 2, w.c_str(), "a file name and a section name", error)) return false;
            step.file = args[i];
            step.section = args[i + 1];
            i += 2;
        } else if (w == "raw") {
            step.kind = StepKind::Raw;
            if (!Need(args, i, 1, "raw", "a command code", error)) return false;
            if (!ParseWord(args[i], &step.code)) {
                *error = "bad command code '" + args[i] + "'";
                return false;
            }
            ++i;
            uint32_t word = 0;
            while (i < args.size() && !IsStepWord(args[i])) {
                if (!ParseWord(args[i], &word)) {
                    *error = "bad word '" + args[i] + "' for raw: expected a whole number 0 to 0xFFFFFFFF";
                    return false;
                }
                if (step.words.size() >= 64) {
                    *error = "raw takes at most 64 words";
                    return false;
                }
                step.words.push_back(word);
                ++i;
            }
        } else if (w == "--ch" || w.rfind("--ch=", 0) == 0) {
            *error = "--ch belongs after 'set NAME VALUE' or 'get NAME'";
            return false;
        } else {
            *error = "unknown step '" + w + "' (see 'mivexctl help')";
            return false;
        }
        steps->push_back(std::move(step));
    }
    return true;
}

const char *UsageText() {
    return "usage: mivexctl [options] STEP...        (default step: info)\n"
           "steps, run in order in one session:\n"
           "  info                      identity, description and services\n"
           "  show                      the whole configuration, read back through the get commands\n"
           "  set NAME VALUE [--ch N]   set a value, print requested and achieved (no --ch: every channel)\n"
           "  get NAME [--ch N]         read a value back\n"
           "                            (clock-source is sent with the clock value in effect: after\n"
           "                            'set clock-source 0x81' give the external clock with 'set clock HZ')\n"
           "  names                     the names known to set, get and show\n"
           "  load FILE SECTION         apply a settings-file section\n"
           "  save FILE SECTION         write the configuration into a settings-file section\n"
           "  pages                     run the property-page library and show its sheet\n"
           "  raw CODE [WORDS...]       send any service command with the given words; print the status\n"
           "  shell                     interactive: steps per line, 'history', '!N', 'exit'\n"
           "  help                      this text\n"
           "options:\n"
           "  --trace                   print every register access of each step\n"
           "  --json                    machine-readable output\n"
           "  --params FILE             parameter list: key=value lines (';' comments, #begin/#end sections)\n"
           "  --id-data FILE            ID data: hex bytes ('#' or ';' comments)\n"
           "  --subtype N, --input-kind K  description subtype (K: 0 fixed ranges, 1 amplifier, 2 attenuator)\n"
           "  --serial N                serial number of the simulated base module (default 0x1001)\n"
           "  --fifo-width BITS, --fifo-depth WORDS   FIFO registers of the simulated ADC block\n"
           "  --main-block I|none, --adc-block I|none block indexes holding ID 1 and ID 0x5D (default 0, 1)\n"
           "  --shared NAME             drive a simulated board kept in shared memory under NAME\n"
           "  --lib FILE                driver library (default: the one beside mivexctl)\n"
           "  --base-name NAME          base module name handed over on attach (default SIMBASE)\n"
           "  --mode M                  capture mode of the service handle (0 to 3)\n"
           "exit status: 0 done, 1 the driver reported an error, 2 bad command line, 3 no usable submodule\n";
}

} // namespace mivexctl
