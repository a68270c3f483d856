#include "ini_file.h"

#include <cerrno>
#include <cstdlib>

#include "numbers.h"

namespace mivexctl {
namespace {

std::string Trim(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

} // namespace

mivex::file::Checked ReadIni(const std::string &path, std::vector<IniSection> *sections) {
    std::string text;
    mivex::file::Checked read = mivex::file::ReadFile(path, &text);
    if (!read.ok()) return read;
    sections->clear();
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        ++number;
        start = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            sections->push_back(
                IniSection{Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || sections->empty()) continue;
        sections->back().entries.push_back(IniEntry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), number});
    }
    return read;
}

const IniSection *FindSection(const std::vector<IniSection> &sections, const std::string &name) {
    for (const IniSection &s : sections)
        if (EqualNoCase(s.name, name)) return &s;
    return nullptr;
}

const IniEntry *FindEntry(const IniSection &section, const std::string &key) {
    for (const IniEntry &e : section.entries)
        if (EqualNoCase(e.key, key)) return &e;
    return nullptr;
}

ParsedValue ParseIniValue(Parser parser, const std::string &text) {
    ParsedValue p;
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    switch (parser) {
    case Parser::Atoi:
        p.value = static_cast<double>(std::strtol(begin, &end, 10));
        break;
    case Parser::Strtol:
        p.value = static_cast<double>(std::strtol(begin, &end, 0));
        break;
    case Parser::Atof:
        p.value = std::strtod(begin, &end);
        break;
    }
    p.number = end != begin;
    if (!p.number) p.value = 0.0;
    const std::string consumed(begin, static_cast<size_t>(end - begin));
    const size_t point = consumed.find('.');
    if (point != std::string::npos) {
        const size_t digits = consumed.find_first_not_of("0123456789", point + 1);
        p.decimals = static_cast<int>((digits == std::string::npos ? consumed.size() : digits) - point - 1);
    }
    std::string rest = Trim(std::string(end));
    if (!rest.empty() && rest[0] != ';') p.ignored = rest;
    return p;
}

} // namespace mivexctl
