// The settings file as the driver reads it: ini sections, case-insensitive names, values read
// by the parsers of the settings schema.
#pragma once

#include <string>
#include <vector>

#include "mivex/checked_file.hpp"
#include "mivex/settings_schema.hpp"

namespace mivexctl {

using mivex::schema::Parser;

struct IniEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
};

// The file through the checked opener; not ok (with the reason) when it cannot be read.
mivex::file::Checked ReadIni(const std::string &path, std::vector<IniSection> *sections);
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
