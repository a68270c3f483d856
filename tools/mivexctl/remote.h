// mivexctl --connect: the steps run by a running mivexd on the board it keeps open, printed as a
// run on the board in this process prints them.
#pragma once

#include <vector>

#include "command_line.h"

namespace mivexctl {

// Runs the steps through the mivexd at options.connect; returns the exit status.
int RunRemote(const Options &options, const std::vector<Step> &steps);

} // namespace mivexctl
