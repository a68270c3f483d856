// The steps of the tool, one row each: the word that names it, how its arguments are read and
// which session operation runs it.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace mivexctl {

// The words a raw step takes at most.
constexpr size_t kMaxRawWords = 64;

class Session;
struct StepResult;

using StepParser = bool (*)(const std::vector<std::string> &args, size_t *next, Step *step, std::string *error);
using StepRunner = void (Session::*)(const Step &step, StepResult *out);

struct StepSpec {
    const char *word;
    const char *synopsis; // the arguments, for the usage text and the man page
    const char *what;
    StepParser parse; // reads the arguments after the word
    StepRunner run;   // null: run by the caller (the shell)
};

const std::vector<StepSpec> &StepTable();

// The pieces of a set or get step, for the parser and for mivexd's typed requests alike: the
// setting a name means (a file key may name its channel too), whether it may be set, and the
// channel asked for; false with the one message each problem has.
const Setting *NamedSetting(const std::string &name, Step *step, std::string *error);
bool Settable(const std::string &name, const Step &step, std::string *error);
bool SetChannel(uint32_t ch, Step *step, std::string *error);
const StepSpec *FindStep(const std::string &word);
std::vector<std::string> StepWords();

} // namespace mivexctl
