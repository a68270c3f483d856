// Writes mivexctl's man page or its bash completion from the tables the tool itself reads:
//   mivexctl_docs man FILE | mivexctl_docs bash FILE
#include <cstdio>
#include <string>

#include "command_line.h"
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

// Fixed text is written as roff and goes in as it stands; text from the tables goes through Roff
// once, as a second pass would make the escapes visible. MIVEX_TOOL_VERSION has to be a string
// literal, since it is joined to its neighbours at compile time.
std::string Man() {
    std::string t = ".TH MIVEXCTL 1 \"\" \"mivexctl " MIVEX_TOOL_VERSION "\" \"User Commands\"\n"
                    ".SH NAME\nmivexctl \\- drive the WYNMivex ADC driver on a simulated base module\n"
                    ".SH SYNOPSIS\n.B mivexctl\n[\\fIoptions\\fR] [\\fISTEP\\fR...]\n"
                    ".SH DESCRIPTION\nmivexctl loads the driver library from its own folder as the host does, "
                    "creates the submodule, attaches it to a simulated base module, binds and captures the ADC "
                    "service and runs its steps in order in that one session. Every value it prints as achieved is "
                    "read back through the driver's get commands; a value the board changed, a side effect on "
                    "another setting and a settings-file problem are said on standard error (and as \\fBwarnings\\fR "
                    "in JSON).\n.PP\n" +
                    Roff(mivexctl::kSessionText) + "\n.SH STEPS\n";
    // An entry is .TP, a line with the tag and a line with the text. The synopsis may be empty but
    // not null, since its first character is read.
    for (const mivexctl::StepSpec &s : mivexctl::StepTable())
        t += ".TP\n.B " + Roff(s.word) + (*s.synopsis != '\0' ? " \\fI" + Roff(s.synopsis) + "\\fR" : "") + "\n" +
             Roff(s.what) + "\n";
    t += ".SH OPTIONS\n";
    for (const mivexctl::OptionHelp &o : mivexctl::OptionHelps())
        t += ".TP\n.B " + Roff(o.name) + (o.metavar.empty() ? "" : " \\fI" + Roff(o.metavar) + "\\fR") + "\n" +
             Roff(o.help) + "\n";
    t += ".SH SETTINGS\nThe names of \\fBset\\fR, \\fBget\\fR and \\fBdescribe\\fR; \\fBmivexctl describe\\fR gives "
         "their legal values on the board at hand. Values take SI prefixes and units (100M, 120MHz, 250mV) and, "
         "where codes have names, the names.\n";
    for (const mivexctl::Setting &s : mivexctl::Settings()) {
        // A setting without a set function is marked read only, and an empty iniKey leaves out the
        // settings-file part.
        t += ".TP\n.B " + Roff(s.name) + "\n" + Roff(s.label) + (s.perChannel ? ", per channel" : "") +
             (s.set ? "" : ", read only") + (*s.iniKey != '\0' ? "; settings-file key " + Roff(s.iniKey) : "");
        for (const mivexctl::Symbol &y : s.symbols) t += "; " + Roff(y.name) + " for " + Roff(y.meaning);
        t += "\n";
    }
    t += ".SH EXIT STATUS\n" + Roff(mivexctl::kExitText) + "\n";
    t += ".SH EXAMPLES\n.nf\nmivexctl info\nmivexctl set clock\\-source ext set clock 120MHz set rate 60M show\n"
         "mivexctl \\-\\-strict check board.ini ADC\nmivexctl \\-\\-json shell\n.fi\n";
    return t;
}

std::string Words(const std::vector<std::string> &words) {
    std::string out;
    for (const std::string &w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The word lists end up inside double quotes in the script, so a step, setting or option name must
// not hold a blank, quote or dollar sign. The previous word is tested first and returns: after
// load, file names are offered even if the current word starts with a dash. The short flags are
// added here because OptionNames leaves them out.
std::string Bash() {
    std::vector<std::string> steps = mivexctl::StepWords(), names = mivexctl::SettingNames();
    return "# bash completion for mivexctl, written from its tables\n"
           "_mivexctl() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    case $prev in\n"
           "        set|get|describe) COMPREPLY=($(compgen -W \"" +
           Words(names) +
           "\" -- \"$cur\")); return ;;\n"
           "        load|save|check|diff|--params|--id-data|--lib) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"" +
           Words(mivexctl::OptionNames()) +
           " -h -V\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -W \"" +
           Words(steps) +
           "\" -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -F _mivexctl mivexctl\n";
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
