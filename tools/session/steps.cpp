#include "steps.h"

#include "session.h"

namespace mivexctl {
namespace {

bool Need(const std::vector<std::string> &args, size_t i, size_t count, const char *step, const char *what,
          std::string *error) {
    if (i + count <= args.size()) return true;
    *error = std::string("'") + step + "' needs " + what;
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
    return SetChannel(ch, step, error);
}

bool NoArguments(const std::vector<std::string> &, size_t *, Step *, std::string *) { return true; }

bool SetArguments(const std::vector<std::string> &args, size_t *i, Step *step, std::string *error) {
    if (!Need(args, *i, 2, "set", "a setting name and a value", error)) return false;
    if ((step->setting = NamedSetting(args[*i], step, error)) == nullptr || !Settable(args[*i], *step, error))
        return false;
    step->valueText = args[*i + 1];
    std::string expected;
    if (!ParseValue(*step->setting, step->valueText, &step->value, &expected)) {
        *error = "bad value '" + step->valueText + "' for " + step->setting->name + ": expected " + expected;
        return false;
    }
    *i += 2;
    return TakeChannel(args, i, step, error);
}

bool GetArguments(const std::vector<std::string> &args, size_t *i, Step *step, std::string *error) {
    if (!Need(args, *i, 1, "get", "a setting name", error)) return false;
    if ((step->setting = NamedSetting(args[*i], step, error)) == nullptr) return false;
    ++*i;
    return TakeChannel(args, i, step, error);
}

bool DescribeArguments(const std::vector<std::string> &args, size_t *i, Step *step, std::string *error) {
    if (*i >= args.size() || FindStep(args[*i]) != nullptr) return true;
    if ((step->setting = NamedSetting(args[*i], step, error)) == nullptr) return false;
    ++*i;
    return true;
}

bool FileArguments(const std::vector<std::string> &args, size_t *i, Step *step, std::string *error) {
    if (!Need(args, *i, 2, step->spec->word, "a file name and a section name", error)) return false;
    step->file = args[*i];
    step->section = args[*i + 1];
    *i += 2;
    return true;
}

bool DiffArguments(const std::vector<std::string> &args, size_t *i, Step *step, std::string *error) {
    if (!Need(args, *i, 4, "diff", "two file names, each with a section name", error)) return false;
    step->file = args[*i];
    step->section = args[*i + 1];
    step->otherFile = args[*i + 2];
    step->otherSection = args[*i + 3];
    *i += 4;
    return true;
}

bool RawArguments(const std::vector<std::string> &args, size_t *i, Step *step, std::string *error) {
    if (!Need(args, *i, 1, "raw", "a command code", error)) return false;
    if (!ParseWord(args[*i], &step->code)) {
        *error = "bad command code '" + args[*i] + "'";
        return false;
    }
    ++*i;
    uint32_t word = 0;
    while (*i < args.size() && FindStep(args[*i]) == nullptr) {
        if (!ParseWord(args[*i], &word)) {
            *error = "bad word '" + args[*i] + "' for raw: expected a whole number 0 to 0xFFFFFFFF";
            return false;
        }
        if (step->words.size() >= kMaxRawWords) {
            *error = "raw takes at most " + std::to_string(kMaxRawWords) + " words";
            return false;
        }
        step->words.push_back(word);
        ++*i;
    }
    return true;
}

} // namespace

const Setting *NamedSetting(const std::string &name, Step *step, std::string *error) {
    const Setting *s = ResolveSetting(name, &step->channel);
    if (s != nullptr) return s;
    const std::string guess = SettingSuggestion(name);
    *error = "unknown setting '" + name + "'" + (guess.empty() ? "" : " (did you mean '" + guess + "'?)") +
             " (see 'mivexctl names')";
    return nullptr;
}

bool Settable(const std::string &name, const Step &step, std::string *error) {
    if (step.setting->set) return true;
    *error = "'" + name + "' is read only";
    return false;
}

bool SetChannel(uint32_t ch, Step *step, std::string *error) {
    if (step->channel && *step->channel != ch) {
        *error = "--ch " + std::to_string(ch) + " contradicts the settings-file key, which names channel " +
                 std::to_string(*step->channel);
        return false;
    }
    if (!step->setting->perChannel) {
        *error = "'" + std::string(step->setting->name) + "' is not a per-channel setting; drop --ch";
        return false;
    }
    step->channel = ch;
    return true;
}

const std::vector<StepSpec> &StepTable() {
    static const std::vector<StepSpec> table = {
        {"info", "", "identity, description and services", NoArguments, &Session::Info},
        {"show", "", "the whole configuration, read back through the get commands", NoArguments, &Session::Show},
        {"set", "NAME VALUE [--ch N]",
         "set a value (no --ch: every channel), read it back and say what differs or changed on the side", SetArguments,
         &Session::Set},
        {"get", "NAME [--ch N]", "read a value back", GetArguments, &Session::Get},
        {"names", "", "the names known to set, get and show", NoArguments, &Session::Names},
        {"describe", "[NAME]", "unit, legal values, current value, settings-file key and command codes",
         DescribeArguments, &Session::Describe},
        {"load", "FILE SECTION", "apply a settings-file section; warns about what the board changes", FileArguments,
         &Session::Load},
        {"save", "FILE SECTION", "write the configuration into a settings-file section", FileArguments, &Session::Save},
        {"check", "FILE SECTION", "what loading the section would do, without keeping it", FileArguments,
         &Session::Check},
        {"diff", "FILE_A SECTION_A FILE_B SECTION_B", "compare two sections as the board applies them", DiffArguments,
         &Session::Diff},
        {"pages", "", "run the property-page library and show its sheet", NoArguments, &Session::Pages},
        {"raw", "CODE [WORDS...]", "send any service command with the given words; print the status", RawArguments,
         &Session::Raw},
        {"version", "", "the versions of the tool and of the driver", NoArguments, &Session::Version},
        {"shell", "", "interactive: steps per line, 'trace on|off', 'json on|off', 'history', '!N', 'exit'",
         NoArguments, nullptr},
        {"help", "", "this text", NoArguments, &Session::Help},
    };
    return table;
}

const StepSpec *FindStep(const std::string &word) {
    for (const StepSpec &s : StepTable())
        if (word == s.word) return &s;
    return nullptr;
}

std::vector<std::string> StepWords() {
    std::vector<std::string> words;
    for (const StepSpec &s : StepTable()) words.emplace_back(s.word);
    return words;
}

} // namespace mivexctl
