// Private-profile emulation: the file is read once per Profile into its lines, looked up and
// edited there with the Windows kernel's rules, and committed at Flush by atomic replacement.
// Lines the writes do not touch are kept byte for byte, and so is the file's line-ending style.
// Every lookup is a plain scan of the lines, so its time grows with the file and nothing else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "platform/retry_posix.h"

namespace mivex::platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr size_t kNone = ~size_t{0};

// ' ' and the control characters '\t' to '\r'.
bool IsBlank(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Text of a field as the kernel sees it: a NUL byte ends it.
std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Of the whole name, without regard to case: a scan passes over other names at one compare
// however alike they are spelled.
uint32_t NameHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(Lower(c))) * 16777619u;
    return h;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

enum class Kind { Blank, Section, Entry };

// One line of the file: its text (in the file as read, or in a text the pass wrote), how it
// ended in the file ("\n", "\r\n", "\r", or nothing at the end of the file), and what it holds.
struct Line {
    std::string_view text;
    std::string_view end;
    Kind kind = Kind::Blank;
    std::string_view name; // section name, or the key as spelled in the file, up to a NUL byte
    uint32_t nameHash = 0;
    bool hasValue = false;  // an entry line without '=' has no value
    std::string_view value; // trimmed text after the first '=', up to a NUL byte
};

void Parse(Line &line) {
    const std::string_view text = line.text;
    const auto field = [text](size_t from, size_t to) { return UpToNul(Trim(text.substr(from, to - from))); };
    line.hasValue = false;
    line.value = {};
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty()) {
        line.kind = Kind::Blank;
        return;
    }
    const size_t first = static_cast<size_t>(trimmed.data() - text.data());
    const size_t close = text.rfind(']');
    if (text[first] == '[' && close != std::string_view::npos && close > first) {
        line.kind = Kind::Section;
        line.name = field(first + 1, close);
        line.nameHash = NameHash(line.name);
        return;
    }
    line.kind = Kind::Entry;
    const size_t eq = text.find('=');
    line.name = field(0, eq == std::string_view::npos ? text.size() : eq);
    line.nameHash = NameHash(line.name);
    if (eq == std::string_view::npos) return;
    line.hasValue = true;
    line.value = field(eq + 1, text.size());
}

std::string_view EndAt(std::string_view content, size_t at) {
    if (at >= content.size()) return "";
    if (content[at] == '\n') return "\n";
    return content.substr(at + 1, 1) == "\n" ? "\r\n" : "\r";
}

// Copies a value with the kernel's quote rule: one pair of enclosing quotes is dropped, and
// when the buffer holds the text only up to the closing quote the last character goes too.
uint32_t CopyValue(std::string_view v, char *buf, uint32_t size) {
    bool quoted = false;
    if (v.size() > 1 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        quoted = true;
        v.remove_prefix(1);
    }
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    std::memcpy(buf, v.data(), n);
    if (quoted && size >= v.size() && n > 0) --n;
    buf[n] = '\0';
    return static_cast<uint32_t>(n);
}

// The whole content of a regular file of at most kMaxProfileSize bytes; `st` is its status.
bool ReadRegular(int fd, const struct stat &st, const std::string &path, std::string *content) {
    return S_ISREG(st.st_mode) && file::ReadOpen(fd, path, content, kMaxProfileSize).ok();
}

bool WriteAll(int fd, const std::string &data) {
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = RetryOnEintr([&] { return write(fd, data.data() + done, data.size() - done); });
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool LockForWriting(int fd, int command) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return RetryOnEintr([&] { return fcntl(fd, command, &whole); }) == 0;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True while `path` names the file of status `st`.
bool NameRefersTo(const std::string &path, const struct stat &st) {
    struct stat byName {};
    return lstat(path.c_str(), &byName) == 0 && SameFile(byName, st);
}

bool IsLink(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The name of the file open on `fd`: for a path that is a symbolic link, the file it points
// to, which the commit replaces in its own folder.
std::string NameOf(const std::string &path, int fd) {
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0 || !S_ISLNK(named.st_mode)) return path;
    char target[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(self.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

} // namespace

struct Profile::State {
    bool saving = false;
    bool usable = true; // false: unreadable, not a regular file, too large, or not to be saved
    bool dirty = false;
    bool failed = false;
    std::string path;
    std::string bom;
    std::string_view eol = "\n";
    std::string content;           // the file as read
    std::deque<std::string> texts; // the lines this pass wrote (a deque keeps them in place)
    std::vector<Line> lines;
    std::vector<size_t> headers; // the section header lines, in file order

    // A save: the file it replaces, open and locked on `fd` from the reading to the commit.
    std::string target;
    std::string folder;
    std::string file;
    int fd = -1;
    struct stat locked {};
    bool placeholder = false; // the file did not exist: the save made it, empty, to lock it

    ~State();
    void Read();
    bool OpenForSave();
    void Load();
    void IndexHeaders();
    void SetText(Line &line, std::string text);
    std::string Content() const;
    size_t FindSection(const char *section) const;
    size_t FindKey(size_t body, const char *key) const;
    void Insert(size_t at, std::string text);
    bool Commit();
};

Profile::State::~State() {
    if (fd < 0) return;
    // A file made only to be locked goes again when nothing was committed to it.
    if (placeholder && NameRefersTo(target, locked)) unlink(target.c_str());
    close(fd);
}

// Without blocking: a FIFO or device as the path reads as a missing file.
void Profile::State::Read() {
    int in = -1;
    struct stat st {};
    const file::Checked opened = file::OpenRegular(path, &in, &st, kMaxProfileSize);
    if (!opened.ok()) {
        usable = opened.outcome == file::Outcome::Missing;
        return;
    }
    usable = ReadRegular(in, st, path, &content);
    close(in);
    if (usable) Load();
}

// Opens and locks the file that the path names, making it when it is missing. Another save
// that held it may have replaced it meanwhile: the lock counts only while the path still names
// the locked file. A file the caller could not write in place (read-only, another user's, not
// a regular file) is not saved.
bool Profile::State::OpenForSave() {
    if (!file::CheckLinks(path).ok()) return false;
    for (;;) {
        int opened = RetryOnEintr([&] { return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); });
        bool made = false;
        if (opened < 0 && errno == ENOENT) {
            opened = RetryOnEintr([&] {
                return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
            });
            made = opened >= 0;
            if (opened < 0 && errno == EEXIST && !IsLink(path)) continue;
        }
        if (opened < 0) return false;
        const uid_t self = geteuid();
        if (fstat(opened, &locked) != 0 || !S_ISREG(locked.st_mode) || (locked.st_mode & 0222) == 0 ||
            (locked.st_uid != self && self != 0)) {
            close(opened);
            return false;
        }
        if (!LockForWriting(opened, F_OFD_SETLKW)) {
            close(opened);
            return false;
        }
        if (!NameRefersTo(path, locked)) {
            target = NameOf(path, opened);
            if (target.empty() || !NameRefersTo(target, locked)) {
                close(opened);
                continue;
            }
        } else {
            target = path;
        }
        fd = opened;
        placeholder = made;
        const size_t slash = target.rfind('/');
        folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
        file = slash == std::string::npos ? target : target.substr(slash + 1);
        return true;
    }
}

void Profile::State::Load() {
    std::string_view rest = content;
    if (rest.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        bom = kUtf8Bom;
        rest.remove_prefix(kUtf8Bom.size());
    }
    const auto breakFrom = [rest](size_t pos) {
        while (pos < rest.size() && rest[pos] != '\n' && rest[pos] != '\r') ++pos;
        return pos;
    };
    const size_t firstBreak = breakFrom(0);
    if (firstBreak < rest.size()) eol = EndAt(rest, firstBreak);
    for (size_t pos = 0; pos < rest.size();) {
        const size_t stop = breakFrom(pos);
        Line line;
        line.text = rest.substr(pos, stop - pos);
        line.end = EndAt(rest, stop);
        Parse(line);
        pos = stop + line.end.size();
        lines.push_back(line);
    }
    IndexHeaders();
}

void Profile::State::SetText(Line &line, std::string text) {
    texts.push_back(std::move(text));
    line.text = texts.back();
    Parse(line);
}

void Profile::State::IndexHeaders() {
    headers.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Section) headers.push_back(i);
    }
}

std::string Profile::State::Content() const {
    std::string whole = bom;
    for (const Line &line : lines) whole.append(line.text).append(line.end);
    return whole;
}

// The first line after the first header of that name (the start of the file for the nameless
// section before any header), or kNone.
size_t Profile::State::FindSection(const char *section) const {
    const std::string_view name = Trim(section);
    if (name.empty()) return 0;
    const uint32_t hash = NameHash(name);
    for (const size_t header : headers) {
        if (lines[header].nameHash == hash && SameText(lines[header].name, name)) return header + 1;
    }
    return kNone;
}

// The first entry of that name in the section starting at `body`, or kNone.
size_t Profile::State::FindKey(size_t body, const char *key) const {
    const std::string_view name = Trim(key);
    const uint32_t hash = NameHash(name);
    for (size_t i = body; i < lines.size() && lines[i].kind != Kind::Section; ++i) {
        if (lines[i].kind == Kind::Entry && lines[i].nameHash == hash && SameText(lines[i].name, name)) return i;
    }
    return kNone;
}

// A new line at `at`: a line before it that ended the file without a line end gets one.
void Profile::State::Insert(size_t at, std::string text) {
    Line line;
    line.end = eol;
    if (at > 0 && lines[at - 1].end.empty()) {
        lines[at - 1].end = eol;
        line.end = "";
    }
    SetText(line, std::move(text));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    IndexHeaders();
}

// The new bytes are on disk before the rename, so a crash leaves the old file or the new one,
// never a half one. The rename is not forced to disk too (no fsync of the folder): that would
// double the cost of a save, and a crash then at worst keeps the previous settings. The new
// file is locked before it takes the name, so the save holds the file to its end.
bool Profile::State::Commit() {
    const std::string whole = Content();
    if (whole.size() > kMaxProfileSize || !FileSizeAllowed(whole.size())) return false;
    std::string temp;
    int out = -1;
    for (uint32_t number = 0;;) {
        temp = folder + "/" + TempName(file, number);
        out = RetryOnEintr(
            [&] { return open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
        if (out >= 0) break;
        if (errno != EEXIST) return false;
        // Left by a save that died: removed and made afresh. One that cannot be removed
        // (another user's) is passed over.
        if (unlink(temp.c_str()) != 0) ++number;
    }
    bool ok = fchmod(out, locked.st_mode & 07777) == 0;
    // The file keeps its owner: only root may save another user's file.
    if (geteuid() == 0 && (locked.st_uid != 0 || locked.st_gid != getegid()))
        ok = ok && fchown(out, locked.st_uid, locked.st_gid) == 0;
    ok = ok && LockForWriting(out, F_OFD_SETLK) && WriteAll(out, whole) && fsync(out) == 0 &&
         rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        close(out);
        return false;
    }
    close(fd);
    fd = out;
    placeholder = false;
    return true;
}

Profile::Profile(const char *path, Access access) : state_(std::make_unique<State>()) {
    State &s = *state_;
    s.saving = access == Access::Save;
    if (path == nullptr || *path == '\0') {
        s.usable = false;
        return;
    }
    s.path = path;
    if (!s.saving) {
        s.Read();
        return;
    }
    s.usable = s.OpenForSave() && ReadRegular(s.fd, s.locked, s.path, &s.content);
    if (s.usable) s.Load();
}

Profile::~Profile() = default;

uint32_t Profile::GetString(const char *section, const char *key, const char *def, char *buf, uint32_t size) {
    if (buf == nullptr || size == 0) return 0;
    const State &s = *state_;
    if (s.usable && section != nullptr && key != nullptr) {
        const size_t body = s.FindSection(section);
        const size_t at = body != kNone ? s.FindKey(body, key) : kNone;
        if (at != kNone && s.lines[at].hasValue) return CopyValue(s.lines[at].value, buf, size);
    }
    const std::string_view fallback = def != nullptr ? def : "";
    const size_t n = fallback.size() < size - 1 ? fallback.size() : size - 1;
    std::memcpy(buf, fallback.data(), n);
    buf[n] = '\0';
    return static_cast<uint32_t>(n);
}

bool Profile::WriteString(const char *section, const char *key, const char *value) {
    State &s = *state_;
    if (section == nullptr || key == nullptr || value == nullptr || !IsOneLine(section) || !IsOneLine(key) ||
        !IsOneLine(value))
        return false;
    if (!s.saving || !s.usable) {
        s.failed = true;
        return false;
    }
    const std::string entry = std::string(Trim(key)) + "=" + std::string(Trim(value));
    s.dirty = true;
    const size_t body = s.FindSection(section);
    if (body == kNone) {
        // The new header starts a line of its own, also after a byte-order mark alone.
        if (s.lines.empty() && !s.bom.empty()) s.lines.emplace_back();
        if (!s.lines.empty() && s.lines.back().end.empty()) s.lines.back().end = s.eol;
        s.Insert(s.lines.size(), "[" + std::string(Trim(section)) + "]");
        s.Insert(s.lines.size(), entry);
        return true;
    }
    const size_t at = s.FindKey(body, key);
    if (at != kNone) {
        // The key keeps its spelling in the file; blanks before it go, as the kernel writes it.
        Line &line = s.lines[at];
        s.SetText(line, std::string(line.name) + "=" + std::string(Trim(value)));
        // A key that starts with '[' may have made the line a header.
        if (line.kind == Kind::Section) s.IndexHeaders();
        return true;
    }
    // After the section's last entry: blank lines before the next section stay after it.
    size_t after = body;
    for (size_t i = body; i < s.lines.size() && s.lines[i].kind != Kind::Section; ++i) {
        if (s.lines[i].kind == Kind::Entry) after = i + 1;
    }
    s.Insert(after, entry);
    return true;
}

bool Profile::Flush() {
    State &s = *state_;
    if (s.failed) return false;
    if (!s.dirty) return true;
    if (!s.Commit()) {
        s.failed = true;
        return false;
    }
    s.dirty = false;
    return true;
}

} // namespace mivex::platform
