// Writes mivexctl's man page or its bash completion from the tables the tool itself reads:
//   mivexctl_docs man FILE | mivexctl_docs bash FILE
#include <cstdio>
#include <string>

#include "command_line.h"
#include "completion.h"
#include "mivex/settings_schema.hpp"
#include "numbers.h"
#include "settings_table.h"
#include "steps.h"

namespace {

// Text for roff: a leading dot or quote and backslashes would be read as requests.
std::string Roff(const std::string &text) {
    std::string out;
    for (char c : text) {
        // \e prints a backslash, and \- a minus sign that can be copied into a shell as it stands.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // \& has no width: .x becomes \&.x and is no longer a request. Just the first character is
    // looked at, so a text passed here must not hold a line break followed by a dot or quote.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// "; clock-source names: none 0x0 no clock of its own ..., ext and its code"; a
// name that only restates its number (off 0, on 1) needs no meaning.
std::string NamedValues(const mivexctl::Setting &s) {
    std::string t;
    for (const mivexctl::Symbol &y : s.symbols) {
        t += (t.empty() ? "; names: " : ", ") + Roff(y.name) + " " + Roff(mivexctl::FormatValue(s.unit, y.value));
        if (std::string(y.meaning) != y.name) t += " " + Roff(y.meaning);
    }
    return t;
}

std::string Man() {
    std::string t = ".TH MIVEXCTL 1 \"\" \"mivexctl " MIVEX_TOOL_VERSION "\" \"User Commands\"\n"
                    ".SH NAME\nmivexctl \\- drive the WYNMivex ADC driver on a simulated or a real base module\n"
                    ".SH SYNOPSIS\n.B mivexctl\n[\\fIoptions\\fR] [\\fISTEP\\fR...]\n"
                    ".SH DESCRIPTION\nmivexctl loads the driver library from its own folder as the host does, "
                    "creates the submodule, attaches it to a base module (the built-in simulated board, or with "
                    "\\fB\\-\\-base\\fR the one a base-module library reaches), binds and captures the ADC "
                    "service and runs its steps in order in that one session. Every value it prints as achieved is "
                    "read back through the driver's get commands; a value the board changed, a side effect on "
                    "another setting and a settings-file problem are said on standard error (and as \\fBwarnings\\fR "
                    "in JSON).\n.PP\n" +
                    Roff(mivexctl::kSessionText) + "\n.SH STEPS\n";
    for (const mivexctl::StepSpec &s : mivexctl::StepTable())
        t += ".TP\n.B " + Roff(s.word) + (*s.synopsis != '\0' ? " \\fI" + Roff(s.synopsis) + "\\fR" : "") + "\n" +
             Roff(s.what) + "\n";
    t += ".SH OPTIONS\n";
    for (const mivexctl::OptionHelp &o : mivexctl::OptionHelps())
        t += ".TP\n.B " + Roff(o.name) + (o.metavar.empty() ? "" : " \\fI" + Roff(o.metavar) + "\\fR") + "\n" +
             Roff(o.help) + "\n";
    t += ".SH SETTINGS\nThe names of \\fBset\\fR, \\fBget\\fR and \\fBdescribe\\fR (a label with dashes, such as "
         "sampling\\-rate, or a settings-file key, such as SamplingRate, names a setting too); \\fBmivexctl "
         "describe\\fR gives their legal values on the board at hand. Values take SI prefixes and units (100M, "
         "120MHz, 100MS/s, 250mV, 6dB) and, where codes have names, the names.\n";
    for (const mivexctl::Setting &s : mivexctl::Settings())
        t += ".TP\n.B " + Roff(s.name) + "\n" + Roff(s.label) + (s.perChannel ? ", per channel" : "") +
             (s.set ? "" : ", read only") + (*s.iniKey != '\0' ? "; settings-file key " + Roff(s.iniKey) : "") +
             NamedValues(s) + "\n";
    t += ".SH EXIT STATUS\n" + Roff(mivexctl::kExitText) + "\n";
    t += ".SH FILES\n.TP\n.I libwynmivex.so\nthe driver, loaded from the folder of mivexctl (\\fB\\-\\-lib\\fR "
         "names another)\n.TP\n.I libmivexsim.so\nthe simulated base module as a library (\\fB\\-\\-base "
         "mivexsim\\fR)\n.TP\n.I libadcmivexsrvdlg.so\nthe property-page library of the \\fBpages\\fR step\n"
         ".TP\n.I share/doc/wynmivex/examples/\nsample settings files, one per input kind, a broken one for "
         "\\fBcheck\\fR, and parameter and ID-data files\n.TP\n.I share/bash-completion/completions/mivexctl\n"
         "the bash completion\n";
    t += ".SH EXAMPLES\n.nf\nmivexctl info\nmivexctl set clock\\-source ext set clock 120MHz set rate 60M show\n"
         "mivexctl \\-\\-strict check board.ini ADC\nmivexctl \\-\\-json shell\n.fi\n";
    t += ".SH SEE ALSO\n\\fBmivexd \\-\\-help\\fR (the service that keeps a board open for several runs and "
         "clients), \\fBmivexctl describe\\fR, the README (its walkthrough) and docs/protocol.md (mivexd's "
         "protocol) of the source tree\n";
    return t;
}

std::string Words(const std::vector<std::string> &words) {
    std::string out;
    for (const std::string &w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string Compgen(const std::vector<std::string> &words) {
    return "COMPREPLY=($(compgen -W \"" + Words(words) + "\" -- \"$cur\"))";
}

const char *KindWord(mivexctl::ArgKind k) {
    switch (k) {
    case mivexctl::ArgKind::Setting:
        return "setting";
    case mivexctl::ArgKind::Value:
        return "value";
    case mivexctl::ArgKind::File:
        return "file";
    case mivexctl::ArgKind::Section:
        return "section";
    case mivexctl::ArgKind::Channel:
        return "channel";
    case mivexctl::ArgKind::None:
        break;
    }
    return "none";
}

// The options that take a value: the named values or file names each completes to.
std::string OptionCases(std::vector<std::string> *valued) {
    std::string cases;
    for (const mivexctl::OptionHelp &o : mivexctl::OptionHelps()) {
        std::vector<std::string> words;
        const mivexctl::ArgKind kind = mivexctl::OptionArgument(o.name, &words);
        if (kind == mivexctl::ArgKind::None) continue;
        valued->push_back(o.name);
        cases += "        " + o.name + ") ";
        if (kind == mivexctl::ArgKind::File) cases += "COMPREPLY=($(compgen -f -- \"$cur\"))";
        if (kind == mivexctl::ArgKind::Value) cases += Compgen(words);
        if (o.name == "--base") cases += "; COMPREPLY+=($(compgen -f -- \"$cur\"))";
        cases += "; return ;;\n";
    }
    return cases;
}

std::string Bash() {
    std::vector<std::string> valued;
    const std::string optionCases = OptionCases(&valued);
    std::string stepKinds, valueCases;
    for (const std::string &step : mivexctl::StepWords()) {
        std::vector<std::string> kinds;
        for (mivexctl::ArgKind k : mivexctl::ArgumentKinds(step)) kinds.emplace_back(KindWord(k));
        if (!kinds.empty()) stepKinds += "        " + step + ") kinds=(" + Words(kinds) + ") ;;\n";
    }
    for (const std::string &name : mivexctl::SettingNames()) {
        const std::vector<std::string> values = mivexctl::ValueNames(name);
        std::string names = name;
        if (const mivex::schema::Setting *row = mivex::schema::FindSetting(name))
            for (const char *alias : row->aliases)
                if (alias != nullptr) names += std::string("|") + alias;
        if (!values.empty()) valueCases += "                " + names + ") " + Compgen(values) + " ;;\n";
    }
    std::vector<std::string> steps = mivexctl::StepWords(), options = mivexctl::OptionNames();
    options.insert(options.end(), {"-h", "-V"});
    return "# bash completion for mivexctl, written from its tables\n"
           "_mivexctl_sections() { sed -n 's/^[[:space:]]*\\[\\([^]]*\\)\\].*/\\1/p' \"$1\" 2>/dev/null; }\n"
           "_mivexctl() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i step= at=0 kinds=()\n"
           "    COMPREPLY=()\n"
           "    case $prev in\n" +
           optionCases + "        --ch) " + Compgen({"0", "1"}) +
           "; return ;;\n"
           "    esac\n"
           "    # The last step word before the cursor and how many of its arguments precede it.\n"
           "    for ((i = COMP_CWORD - 1; i > 0; i--)); do\n"
           "        case \" " +
           Words(valued) +
           " \" in *\" ${COMP_WORDS[i-1]} \"*) continue ;; esac\n"
           "        case \" " +
           Words(steps) +
           " \" in *\" ${COMP_WORDS[i]} \"*) step=${COMP_WORDS[i]}; at=$((COMP_CWORD - i - 1)); break ;; esac\n"
           "    done\n"
           "    case $step in\n" +
           stepKinds +
           "    esac\n"
           "    case ${kinds[at]:-none} in\n"
           "        setting) " +
           Compgen(mivexctl::SettingNames()) +
           " ;;\n"
           "        value)\n"
           "            case $prev in\n" +
           valueCases +
           "            esac ;;\n"
           "        file) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
           "        section) COMPREPLY=($(compgen -W \"$(_mivexctl_sections \"$prev\")\" -- \"$cur\")) ;;\n"
           "        *)\n"
           "            if [[ $cur == -* ]]; then\n"
           "                " +
           Compgen(options) +
           "\n"
           "            else\n"
           "                " +
           Compgen(steps) +
           "\n"
           "                [[ ${kinds[at]:-} == channel ]] && COMPREPLY=($(compgen -W \"--ch\" -- \"$cur\") "
           "\"${COMPREPLY[@]}\")\n"
           "            fi ;;\n"
           "    esac\n"
           "}\n"
           "complete -o filenames -F _mivexctl mivexctl\n";
}

} // namespace

int main(int argc, char **argv) {
    // With a wrong number of arguments kind stays empty and takes the usage branch, so argv[2] is
    // not read.
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "man" && kind != "bash") {
        std::fprintf(stderr, "usage: mivexctl_docs man|bash FILE\n");
        return 2;
    }
    // Binary mode keeps the line ends as LF on Windows too.
    FILE *f = std::fopen(argv[2], "wb");
    if (f == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const std::string text = kind == "man" ? Man() : Bash();
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first in the test, so the file is closed even after a short write, and an
    // error that shows up when the buffer is flushed also gives exit status 1.
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
