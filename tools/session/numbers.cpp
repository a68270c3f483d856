#include "numbers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mivexctl {
namespace {

struct Prefix {
    char letter;
    double factor;
};

constexpr Prefix kPrefixes[] = {{'p', 1e-12}, {'n', 1e-9}, {'u', 1e-6}, {'m', 1e-3},
                                {'k', 1e3},   {'K', 1e3},  {'M', 1e6},  {'G', 1e9}};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

size_t EditDistance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t change = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

bool ParseWord(const std::string &text, uint32_t *out) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool ParseReal(const std::string &text, double *out) {
    if (text.empty() || text[0] == ' ') return false;
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseQuantity(const std::string &text, const std::string &unit, double *out) {
    if (text.empty() || text[0] == ' ') return false;
    if (ParseReal(text, out)) return true;
    // The longest leading number, then the prefix and the unit.
    errno = 0;
    char *end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || end == text.c_str() || !std::isfinite(v)) return false;
    std::string rest(end);
    if (!unit.empty() && rest.size() >= unit.size() && EqualNoCase(rest.substr(rest.size() - unit.size()), unit))
        rest.resize(rest.size() - unit.size());
    if (rest.size() == 1) {
        const Prefix *p = std::find_if(std::begin(kPrefixes), std::end(kPrefixes),
                                       [&](const Prefix &x) { return x.letter == rest[0]; });
        if (p == std::end(kPrefixes)) return false;
        v *= p->factor;
    } else if (!rest.empty()) {
        return false;
    }
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool EqualNoCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Nearest(const std::string &word, const std::vector<std::string> &candidates) {
    const auto startsWith = [](const std::string &text, const std::string &start) {
        return text.size() > start.size() && EqualNoCase(text.substr(0, start.size()), start);
    };
    // A longer spelling of a known word ("--channel" for "--ch") or the start of exactly one
    // ("--ser" for "--serial") is what was meant, however far its edit distance.
    std::string longest, started;
    size_t starts = 0;
    for (const std::string &c : candidates) {
        if (startsWith(word, c) && c.size() > longest.size()) longest = c;
        if (startsWith(c, word)) {
            started = c;
            ++starts;
        }
    }
    if (!longest.empty()) return longest;
    if (starts == 1) return started;
    std::string best;
    size_t bestDistance = word.size() / 3 + 2; // a typo, not a different word
    for (const std::string &c : candidates) {
        const size_t d = EditDistance(word, c);
        if (d < bestDistance && d > 0) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

std::string DidYouMean(const std::string &word, const std::vector<std::string> &candidates) {
    const std::string near = Nearest(word, candidates);
    return near.empty() ? std::string() : " (did you mean '" + near + "'?)";
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
    return buf;
}

} // namespace mivexctl
