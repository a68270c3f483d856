// The command line of mivexctl: global options (anywhere) and a sequence of steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "numbers.h"
#include "settings_table.h"

namespace mivexctl {

struct Options {
    bool trace = false;
    bool json = false;
    bool strict = false;   // a coerced or not-kept value ends the run with its own exit status
    bool defaults = false; // load may apply the driver's defaults for a missing file or section
    bool help = false;
    bool version = false;
    uint32_t serial = 0x1001;
    std::optional<uint32_t> subtype;
    std::optional<uint32_t> fifoWidth;
    std::optional<uint32_t> fifoDepth;
    int mainBlock = 0; // block index holding ID 1; -1: none
    int adcBlock = 1;  // block index holding ID 0x5D; -1: none
    std::string paramsFile;
    std::string idDataFile;
    std::string library;   // default: the driver in the tool's own folder
    std::string shared;    // name of a board in shared memory
    std::string baseName;  // default: SIMBASE, or the name the base-module library gives
    std::string base;      // LIB[:OPTIONS] of a base-module library; empty: mivexsim for the options above
    std::string connect;   // unix:PATH, tcp:HOST:PORT or pipe:NAME of a running mivexd; empty: this process's board
    std::string tokenFile; // the TCP token of that mivexd; empty: the token beside its default socket
    uint32_t captureMode = 0;
};

struct StepSpec;

struct Step {
    const StepSpec *spec = nullptr;
    const Setting *setting = nullptr; // set, get; describe with a name
    std::string valueText;            // as typed, for set
    double value = 0.0;
    std::optional<uint32_t> channel;
    std::string file;
    std::string section;
    std::string otherFile; // diff: the second section
    std::string otherSection;
    uint32_t code = 0;
    std::vector<uint32_t> words;
};

// Removes the global options from args into options; false with error on a bad option.
bool ParseOptions(std::vector<std::string> *args, Options *options, std::string *error);
// Parses the remaining words into steps; false with error naming the first problem.
bool ParseSteps(const std::vector<std::string> &args, std::vector<Step> *steps, std::string *error);

std::string UsageText();

struct OptionHelp {
    std::string name; // "--serial", or "-h, --help"
    std::string metavar;
    std::string help;
};
std::vector<OptionHelp> OptionHelps();

constexpr const char *kSessionText =
    "Each run starts a fresh simulated board (with --shared NAME the board lasts while a process holds it); the "
    "first capture of a board resets the ADC's registers.";
constexpr const char *kExitText = "exit status: 0 done, 1 the driver reported an error, 2 bad command line, 3 no "
                                  "usable submodule, 4 a value is not what was asked (check found a problem, diff "
                                  "found a difference, or a coerced or not-kept value under --strict)";
// The names of the options, for completion and suggestions.
std::vector<std::string> OptionNames();

} // namespace mivexctl
