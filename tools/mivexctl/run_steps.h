// Running parsed steps on a session and printing their output: text on standard output,
// problems and warnings on standard error, or one JSON document.
#pragma once

#include <string>
#include <vector>

#include "session.h"

namespace mivexctl {

void PrintError(const std::string &problem);
// {"error": problem, "exit": exit}: the document of a line or a run that did not get to run.
Json ErrorDocument(const std::string &problem, int exit);
// Runs the steps in order and stops at the first that fails; returns the exit status.
int RunSteps(Session &session, const Options &options, const std::vector<Step> &steps, Json *doc);
// The shell on standard input; returns 0, or the exit status of the first line that failed.
int Shell(Session &session, Options options);

} // namespace mivexctl
