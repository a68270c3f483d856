// Reading the shell's lines: with a terminal, a small editor (cursor keys, history, home, end,
// delete, Ctrl-U and Ctrl-K, TAB completion); otherwise plain lines without a prompt.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "completion.h"

namespace mivexctl {

bool InputIsTerminal();

class LineEditor {
public:
    // What may follow the words before the cursor, while the last one is being typed.
    using Completer = std::function<Candidates(const std::vector<std::string> &before, const std::string &current)>;

    LineEditor(bool terminal, Completer completer) : terminal_(terminal), completer_(std::move(completer)) {}
    // false at the end of the input.
    bool Read(const std::string &prompt, std::string *line);
    std::vector<std::string> &history() { return history_; }

private:
    bool terminal_;
    Completer completer_;
    std::vector<std::string> history_;
};

} // namespace mivexctl
