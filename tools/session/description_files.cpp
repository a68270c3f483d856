#include "description_files.h"

#include <cctype>
#include <sstream>

#include "mivex/checked_file.hpp"

namespace mivexctl {
namespace {

constexpr size_t kMaxKey = sizeof(SIDE_PARAM{}.key) - 1;
constexpr size_t kMaxValue = sizeof(SIDE_PARAM{}.value) - 1;
constexpr size_t kMaxIdData = 65536;

std::string Trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string At(int line, const std::string &problem) { return "line " + std::to_string(line) + ": " + problem; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHexToken(std::string token, std::vector<uint8_t> *out) {
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) token = token.substr(2);
    if (token.size() == 1) token = "0" + token;
    if (token.empty() || token.size() % 2 != 0) return false;
    for (size_t i = 0; i < token.size(); i += 2) {
        const int hi = HexDigit(token[i]), lo = HexDigit(token[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

} // namespace

bool ParseParams(const std::string &text, std::vector<mivex::client::Param> *out, std::string *error) {
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::string s = Trim(raw);
        if (s.empty() || s[0] == ';') continue;
        const size_t eq = s.find('=');
        mivex::client::Param p{Trim(s.substr(0, eq)), eq == std::string::npos ? std::string() : Trim(s.substr(eq + 1))};
        if (p.key.empty()) {
            *error = At(line, "entry without a key");
            return false;
        }
        if (p.key.size() > kMaxKey) {
            *error = At(line, "key '" + p.key + "' is longer than " + std::to_string(kMaxKey) + " characters");
            return false;
        }
        if (p.value.size() > kMaxValue) {
            *error = At(line, "value of '" + p.key + "' is longer than " + std::to_string(kMaxValue) + " characters");
            return false;
        }
        out->push_back(std::move(p));
    }
    return true;
}

bool ParseIdData(const std::string &text, std::vector<uint8_t> *out, std::string *error) {
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const size_t comment = raw.find_first_of("#;");
        std::string s = raw.substr(0, comment);
        for (char &c : s)
            if (c == ',') c = ' ';
        std::istringstream tokens(s);
        std::string token;
        while (tokens >> token) {
            if (!ParseHexToken(token, out)) {
                *error = At(line, "'" + token + "' is not a hex byte");
                return false;
            }
            if (out->size() > kMaxIdData) {
                *error = At(line, "more than " + std::to_string(kMaxIdData) + " bytes of ID data");
                return false;
            }
        }
    }
    return true;
}

bool ReadFile(const std::string &path, std::string *text, std::string *error) {
    const mivex::file::Checked c = mivex::file::ReadFile(path, text);
    if (!c.ok() && error != nullptr) *error = c.error;
    return c.ok();
}

} // namespace mivexctl
