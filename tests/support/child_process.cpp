/*
 * Finds a child's action by name in the test program's table, and assembles the lines a parent
 * reads from single bytes.
 */
#include <cstring>

#include "child_process.h"

namespace mivex::test {

int RunChildAction(const std::vector<std::string> &args) {
    if (args.empty()) return 99;
    for (size_t i = 0; i < kChildActionCount; ++i)
        if (args[0] == kChildActions[i].name)
            return kChildActions[i].run(std::vector<std::string>(args.begin() + 1, args.end()));
    return 99;
}

std::string Child::ReadLine() {
    std::string line;
    // The end of the pipe also stops the loop, so an unfinished last line is returned as it
    // stands.
    char c;
    while (ReadByte(c) && c != '\n') line += c;
    return line;
}

} // namespace mivex::test
