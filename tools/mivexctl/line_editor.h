// Reading the shell's lines: with a terminal, a small editor (cursor keys, history, home, end,
// delete); otherwise plain lines without a prompt.
#pragma once

#include <string>
#include <vector>

namespace mivexctl {

bool InputIsTerminal();

class LineEditor {
public:
    explicit LineEditor(bool terminal) : terminal_(terminal) {}
    // false at the end of the input.
    bool Read(const std::string &prompt, std::string *line);
    std::vector<std::string> &history() { return history_; }

private:
    bool terminal_;
    std::vector<std::string> history_;
};

} // namespace mivexctl
