// Reading numbers and names as a user types them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivexctl {

// A whole number 0 to 0xFFFFFFFF, decimal, 0x hexadecimal or 0 octal; nothing else around it.
bool ParseWord(const std::string &text, uint32_t *out);
// A finite decimal number.
bool ParseReal(const std::string &text, double *out);
// A finite number with an optional SI prefix (p n u m k M G) and an optional unit symbol
// (case ignored): "100M", "120MHz", "1.5V", "250mV", "125e6".
bool ParseQuantity(const std::string &text, const std::string &unit, double *out);

// "0x1F": a word as hexadecimal.
std::string Hex(uint32_t v);

bool EqualNoCase(const std::string &a, const std::string &b);
// The candidate nearest to word by edit distance, when near enough to be a typo; else empty.
std::string Nearest(const std::string &word, const std::vector<std::string> &candidates);
// " (did you mean 'x'?)" or empty.
std::string DidYouMean(const std::string &word, const std::vector<std::string> &candidates);

} // namespace mivexctl
