#include "line_editor.h"

#include <cstdio>
#include <io.h>
#include <iostream>

namespace mivexctl {

bool InputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

// The console's own line input already edits and recalls lines.
bool LineEditor::Read(const std::string &prompt, std::string *line) {
    if (terminal_) {
        std::fputs(prompt.c_str(), stdout);
        std::fflush(stdout);
    }
    if (!std::getline(std::cin, *line)) return false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

} // namespace mivexctl
