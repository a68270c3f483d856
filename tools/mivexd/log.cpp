#include "log.h"

#include <cstdio>

namespace mivexd {

void LogLine(const std::string &line) {
    std::fprintf(stderr, "mivexd: %s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace mivexd
