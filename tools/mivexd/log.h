// The service's log: one line on standard error per event (never a token).
#pragma once

#include <string>

namespace mivexd {

void LogLine(const std::string &line);

} // namespace mivexd
