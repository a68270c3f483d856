/*
 * Cuts the tool's printed text into lines, parses its JSON and builds file names and arguments for
 * the CLI tests.
 */
#include "cli_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "temp_folder.h"

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string LineOf(const std::string &text, const std::string &label) {
    for (const std::string &l : Lines(text)) {
        const size_t start = l.find_first_not_of(' ');
        // A blank line has no first character, and compare would throw on npos. The first matching
        // line wins.
        if (start != std::string::npos && l.compare(start, label.size(), label) == 0) return l;
    }
    return std::string();
}

JValue JsonOf(const ChildResult &r) {
    JValue v;
    std::string error;
    EXPECT_TRUE(ParseJson(r.out, &v, &error)) << error << "\n" << r.out;
    return v;
}

std::string WriteScratch(const std::string &stem, const std::string &text) {
    std::string name = ScratchFile(stem);
    mivex::test::WriteFile(name, text);
    return name;
}

// Board(1) gives "--serial 8130561 "; the trailing blank lets the caller append the command
// directly.
std::string Board(int n) { return "--serial " + std::to_string(0x7C1000 + n) + " "; }
