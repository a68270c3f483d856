// What may come next on a command line, for the shell's TAB and the bash completion: read
// from the step table's synopses, the option table and the settings' named values.
#pragma once

#include <string>
#include <vector>

namespace mivexctl {

// What a word of a step's synopsis stands for.
enum class ArgKind { None, Setting, Value, File, Section, Channel };

// The kinds of a step's arguments in order ("NAME VALUE [--ch N]": Setting, Value, Channel).
std::vector<ArgKind> ArgumentKinds(const std::string &step);
// The values an option takes by name ("--base": mivexsim), or ArgKind::File for a file name.
ArgKind OptionArgument(const std::string &option, std::vector<std::string> *words);
// The named values of a setting ("clock-source": none gen0 gen1 ext).
std::vector<std::string> ValueNames(const std::string &setting);
// The section names of a settings file; none when it cannot be read.
std::vector<std::string> SectionNames(const std::string &file);

struct Candidates {
    std::vector<std::string> words; // those that start with the word being typed
    bool files = false;             // file names fit here too
};

// What may stand where current is being typed after the words before it (shell words too when
// shell is true).
Candidates Complete(const std::vector<std::string> &before, const std::string &current, bool shell);

} // namespace mivexctl
