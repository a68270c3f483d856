// The settings file as the driver reads it: ini sections, case-insensitive names, the driver's
// keys with their parsers and defaults.
#pragma once

#include <string>
#include <vector>

namespace mivexctl {

enum class Parser { Atoi, Strtol, Atof };
// Which input kinds read a key: every kind, fixed ranges (0) only, gain in dB (not 0) only.
enum class Kinds { Any, Fixed, Gain };

struct IniKey {
    const char *key; // "%d": the channel number
    Parser parser;
    const char *defaultText; // the default of the last pass that reads the key
    Kinds kinds;
};

const std::vector<IniKey> &IniKeys();

struct IniEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
};

// false when the file cannot be read.
bool ReadIni(const std::string &path, std::vector<IniSection> *sections);
const IniSection *FindSection(const std::vector<IniSection> &sections, const std::string &name);
const IniEntry *FindEntry(const IniSection &section, const std::string &key);

// What the driver's parser makes of a value: the number, whether any digits were read, and
// the text it ignores after the number (a ';' comment is not counted).
struct ParsedValue {
    double value = 0.0;
    bool number = false;
    std::string ignored;
    int decimals = 0; // digits after the point, for comparing what a writer rounded
};

ParsedValue ParseIniValue(Parser parser, const std::string &text);

} // namespace mivexctl
