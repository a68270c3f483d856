// Runs mivexctl from the test's folder as a child process and collects what it printed.
#pragma once

#include <string>

struct ChildResult {
    int exit = -1;
    std::string out; // standard output, with CR LF turned into LF
    std::string err; // standard error, likewise
};

// args: the command line after the program name, already quoted where needed.
ChildResult RunTool(const std::string &args, const std::string &input = std::string());
// A file name private to this test process, in the current folder.
std::string ScratchFile(const std::string &stem);
