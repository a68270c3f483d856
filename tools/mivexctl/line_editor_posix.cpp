/*
 * Reads one line at a time from the terminal, byte by byte, and redraws the whole line after an
 * edit. RawMode switches the terminal for the length of one Read and puts it back when Read
 * returns. Read keeps the text, the cursor and the place in the history as local state; it only
 * looks at the history, so the caller must add finished lines through history(). Without a usable
 * terminal it falls back to plain getline.
 */
#include "line_editor.h"

#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace mivexctl {
namespace {

constexpr char kCtrlA = 1, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kBackspace = 8, kEscape = 27, kDelete = 127;

// The terminal in character mode for the life of one Read.
class RawMode {
public:
    RawMode() : ok_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!ok_) return;
        termios raw = saved_;
        // With ISIG off Ctrl-C arrives as a byte for Read to handle instead of raising a signal;
        // ICANON and ECHO off give single keys that Redraw alone shows.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ok_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
    }
    RawMode(const RawMode &) = delete;
    RawMode &operator=(const RawMode &) = delete;
    // Restores the saved settings on each way out of Read, but only when the switch to raw mode
    // succeeded.
    ~RawMode() {
        if (ok_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    bool ok() const { return ok_; }

private:
    termios saved_{};
    bool ok_;
};

bool Key(char *c) { return read(STDIN_FILENO, c, 1) == 1; }

void Redraw(const std::string &prompt, const std::string &buffer, size_t cursor) {
    // Return to column 0, write the line again, then erase to the right what a longer earlier line
    // left behind.
    std::string out = "\r" + prompt + buffer + "\x1b[K";
    // Five characters with the cursor at 3 send "2D". The test avoids sending a count of 0, which
    // terminals take as 1.
    if (cursor < buffer.size()) out += "\x1b[" + std::to_string(buffer.size() - cursor) + "D";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

bool InputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

bool LineEditor::Read(const std::string &prompt, std::string *line) {
    RawMode raw;
    if (!terminal_ || !raw.ok()) {
        if (terminal_) std::fputs(prompt.c_str(), stdout);
        std::fflush(stdout);
        return static_cast<bool>(std::getline(std::cin, *line));
    }
    std::string buffer;
    // recalled == history_.size() stands for the new line below the newest entry.
    size_t cursor = 0, recalled = history_.size();
    Redraw(prompt, buffer, cursor);
    for (char c = 0; Key(&c);) {
        if (c == '\r' || c == '\n') {
            std::fputs("\n", stdout);
            *line = buffer;
            return true;
        }
        if (c == kCtrlD && buffer.empty()) return false;
        if (c == kCtrlC) {
            buffer.clear();
            cursor = 0;
            std::fputs("^C\n", stdout);
        } else if (c == kCtrlA) {
            cursor = 0;
        } else if (c == kCtrlE) {
            cursor = buffer.size();
        } else if ((c == kDelete || c == kBackspace) && cursor > 0) {
            buffer.erase(--cursor, 1);
        } else if (c == kEscape) {
            char a = 0, b = 0;
            if (!Key(&a) || !Key(&b) || a != '[') continue;
            if (b == 'A' && recalled > 0) buffer = history_[--recalled];
            // With two entries and recalled at 1, the down key makes it 2, the new line, and the
            // text becomes empty.
            if (b == 'B' && recalled < history_.size()) buffer = ++recalled < history_.size() ? history_[recalled] : "";
            if (b == 'A' || b == 'B') cursor = buffer.size();
            if (b == 'C' && cursor < buffer.size()) ++cursor;
            if (b == 'D' && cursor > 0) --cursor;
            if (b == 'H') cursor = 0;
            if (b == 'F') cursor = buffer.size();
            // The delete key sends four bytes, ESC [ 3 ~, so the last one is read here.
            if (b == '3' && Key(&a) && a == '~' && cursor < buffer.size()) buffer.erase(cursor, 1);
        } else if (static_cast<unsigned char>(c) >= ' ') {
            buffer.insert(cursor++, 1, c);
        }
        Redraw(prompt, buffer, cursor);
    }
    // The input ended or a read failed: the text typed so far is dropped and *line stays
    // untouched.
    return false;
}

} // namespace mivexctl
