#include "line_editor.h"

#include <dirent.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace mivexctl {
namespace {

constexpr char kCtrlA = 1, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kBackspace = 8, kTab = 9, kCtrlK = 11, kCtrlU = 21,
               kEscape = 27, kDelete = 127;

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

// An escape sequence: the cursor keys, home, end and delete.
void EscapeKey(const std::vector<std::string> &history, size_t *recalled, std::string *buffer, size_t *cursor) {
    char a = 0, b = 0;
    if (!Key(&a) || !Key(&b) || a != '[') return;
    if (b == 'A' && *recalled > 0) *buffer = history[--*recalled];
    if (b == 'B' && *recalled < history.size()) *buffer = ++*recalled < history.size() ? history[*recalled] : "";
    if (b == 'A' || b == 'B') *cursor = buffer->size();
    if (b == 'C' && *cursor < buffer->size()) ++*cursor;
    if (b == 'D' && *cursor > 0) --*cursor;
    if (b == 'H') *cursor = 0;
    if (b == 'F') *cursor = buffer->size();
    if (b == '3' && Key(&a) && a == '~' && *cursor < buffer->size()) buffer->erase(*cursor, 1);
}

// The names in the folder part of current that start with its last part; folders end in '/'.
std::vector<std::string> FileNames(const std::string &current) {
    const size_t slash = current.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : current.substr(0, slash + 1);
    const std::string start = current.substr(folder.size());
    std::vector<std::string> names;
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    for (const dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name.compare(0, start.size(), start) != 0) continue;
        if (name[0] == '.' && start.empty()) continue;
        struct stat st {};
        const bool isFolder = stat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        names.push_back(folder + name + (isFolder ? "/" : ""));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// TAB: the word before the cursor completed as far as the candidates agree; with several
// candidates and nothing to add, they are listed under the line.
void CompleteWord(const LineEditor::Completer &completer, std::string *buffer, size_t *cursor) {
    std::vector<std::string> before = Words(buffer->substr(0, *cursor));
    std::string current;
    if (*cursor > 0 && (*buffer)[*cursor - 1] != ' ' && !before.empty()) {
        current = before.back();
        before.pop_back();
    }
    Candidates c = completer(before, current);
    if (c.files)
        for (const std::string &f : FileNames(current)) c.words.push_back(f);
    if (c.words.empty()) return;
    std::string common = c.words.front();
    for (const std::string &w : c.words)
        common.resize(std::mismatch(common.begin(), common.end(), w.begin(), w.end()).first - common.begin());
    if (c.words.size() == 1 && common.back() != '/') common += ' ';
    if (common.size() > current.size()) {
        buffer->insert(*cursor, common.substr(current.size()));
        *cursor += common.size() - current.size();
        return;
    }
    std::string list = "\n";
    for (const std::string &w : c.words) list += w + "  ";
    std::fputs((list + "\n").c_str(), stdout);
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
        } else if (c == kCtrlU) {
            buffer.erase(0, cursor);
            cursor = 0;
        } else if (c == kCtrlK) {
            buffer.erase(cursor);
        } else if (c == kTab && completer_) {
            CompleteWord(completer_, &buffer, &cursor);
        } else if ((c == kDelete || c == kBackspace) && cursor > 0) {
            buffer.erase(--cursor, 1);
        } else if (c == kEscape) {
            EscapeKey(history_, &recalled, &buffer, &cursor);
        } else if (static_cast<unsigned char>(c) >= ' ') {
            buffer.insert(cursor++, 1, c);
        }
        Redraw(prompt, buffer, cursor);
    }
    return false;
}

} // namespace mivexctl
