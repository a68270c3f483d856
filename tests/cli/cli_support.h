// What the CLI tests share: splitting the tool's output and reading its JSON back.
#pragma once

#include <string>
#include <vector>

#include "child.h"
#include "json_reader.h"

std::vector<std::string> Lines(const std::string &text);
// The line that starts with label (after the indentation), or empty.
std::string LineOf(const std::string &text, const std::string &label);
// Standard output parsed as one JSON document; a test failure when it does not parse.
JValue JsonOf(const ChildResult &r);
// Writes text to a scratch file of this test process and returns its name.
std::string WriteScratch(const std::string &stem, const std::string &text);
// A board serial of its own for each test, so that no shared service block is met twice.
std::string Board(int n);
