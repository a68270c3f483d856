// Private-profile emulation: the file is read once per Profile, looked up and edited in memory
// with the Windows kernel's rules, and committed once at Flush by atomic replacement. Lines the
// writes do not touch are kept byte for byte, and so is the file's line-ending style.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mivex::platform {

namespace {

// Larger files are no settings files: read as absent, never replaced.
constexpr size_t kMaxFileSize = size_t{16} << 20;
// Sections with more entries are searched line by line instead of through an index.
constexpr size_t kMaxIndexed = size_t{1} << 16;
// An empty slot of the key table.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
// Room for the entries of a usual section before the index grows.
constexpr size_t kUsualEntries = 64;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// ' ' and the control characters '\t' to '\r'.
bool IsBlank(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }
bool IsEol(char c) { return c == '\n' || c == '\r'; }

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}
std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Text of a field as the kernel sees it: a NUL byte ends it.
std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names are mostly spelled alike: bytes are lower-cased only when they differ.
bool SameText(std::string_view field, std::string_view name) {
    if (field.size() != name.size()) return false;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != name[i] && Lower(field[i]) != Lower(name[i])) return false;
    }
    return true;
}

bool SameName(std::string_view field, std::string_view name) { return SameText(UpToNul(field), name); }

// The length and the first and last four bytes, each byte with bit 5 set: names equal under
// SameText hash alike (their letters differ at most in that bit), at the same cost for any
// length. Names that share all of these are told apart by SameText.
uint32_t HashName(std::string_view name) {
    constexpr uint32_t kCaseBits = 0x20202020u;
    const auto word = [](const char *at) {
        uint32_t w = 0;
        std::memcpy(&w, at, sizeof w);
        return w | kCaseBits;
    };
    uint32_t h = static_cast<uint32_t>(name.size()) * 0x9E3779B1u;
    if (name.size() >= sizeof(uint32_t)) {
        h = (h ^ word(name.data())) * 0x85EBCA6Bu;
        h ^= word(name.data() + name.size() - sizeof(uint32_t));
    } else {
        for (char c : name) h = (h ^ (static_cast<unsigned char>(c) | 0x20u)) * 0x01000193u;
    }
    h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    return h ^ (h >> 13);
}

struct Line {
    size_t begin; // first byte of the line's text (after a leading byte-order mark)
    size_t end;   // one past the text, at the terminator or the end of the file
    size_t next;  // start of the following line
};

enum class Kind { Blank, Section, Entry };

struct Parsed {
    Kind kind = Kind::Blank;
    std::string_view name;  // section name, or the key as spelled in the file
    bool hasValue = false;  // an entry line without '=' has no value
    std::string_view value; // trimmed text after the first '='
};

// On the bytes of the line: every settings lookup parses the lines of its section once.
Parsed Parse(std::string_view text) {
    Parsed p;
    const char *begin = text.data();
    const char *end = begin + text.size();
    while (begin < end && IsBlank(*begin)) ++begin;
    if (begin == end) return p;
    const auto trimmed = [](const char *from, const char *to) {
        while (from < to && IsBlank(*from)) ++from;
        while (to > from && IsBlank(to[-1])) --to;
        return std::string_view(from, static_cast<size_t>(to - from));
    };
    if (*begin == '[') {
        const char *close = end;
        while (close > begin && close[-1] != ']') --close;
        if (close > begin) {
            p.kind = Kind::Section;
            p.name = trimmed(begin + 1, close - 1);
            return p;
        }
    }
    p.kind = Kind::Entry;
    const char *eq = static_cast<const char *>(std::memchr(begin, '=', static_cast<size_t>(end - begin)));
    if (eq == nullptr) {
        p.name = trimmed(begin, end);
        return p;
    }
    p.name = trimmed(begin, eq);
    p.hasValue = true;
    p.value = trimmed(eq + 1, end);
    return p;
}

// Copies a value (cut at a NUL byte) with the kernel's quote rule: one pair of enclosing quotes
// is dropped, and when the buffer holds the text only up to the closing quote the last
// character goes too.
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

bool WriteAll(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

struct Profile::State {
    std::string path;
    std::string content;
    std::string eol = "\n";
    size_t bodyStart = 0; // after a byte-order mark
    bool exists = false;  // a file was there to keep the permission bits of
    mode_t mode = 0;
    bool usable = true;  // false: unreadable, not a regular file, or too large
    bool hasCr = false;  // lines can end at a '\r' too
    bool hasNul = false; // fields can end early, at a NUL byte
    bool dirty = false;
    bool failed = false;

    // The section looked up last (the first of that name): the offset of the line after its
    // header (the start of the file for the nameless section before any header), its entry
    // lines, and where a new entry goes: after its last non-blank line.
    // The entry's line as parsed when indexed or rewritten, so that a lookup parses nothing.
    struct Entry {
        size_t begin;
        size_t end;
        size_t name;       // the key's first byte
        size_t nameLength; // up to a NUL byte
        size_t value;      // the trimmed value text
        size_t valueLength;
        uint32_t hash; // of the name
        bool hasValue;
        bool live;  // false: a rewrite made the line no entry of this name
        bool first; // the first entry of its name, the one the key table holds
    };
    std::string cachedArg; // the section argument as given, untrimmed
    std::string cachedName;
    size_t cachedBody = 0;
    bool cacheValid = false;
    bool indexed = false;
    std::vector<Entry> entries;
    // Open-addressing table (a power of two in size, at most half full) of the first entry of
    // each key name: the entry's position in `entries`, or kNoEntry.
    std::vector<uint32_t> slots;
    // Where the next lookup starts: keys are mostly asked for in the order of the file.
    size_t lastFound = 0;
    size_t insertAt = 0;
    bool needsEol = false; // the last non-blank line ends the file without a terminator

    void Load();
    Line LineAt(size_t pos) const;
    bool IsSectionAt(const Line &line, std::string_view name) const;
    Parsed ParseAt(size_t begin, size_t end) const { return Parse(Content().substr(begin, end - begin)); }
    bool FindSection(const char *section);
    void CacheSection(const char *section, std::string_view name, size_t body);
    void IndexSection();
    std::string_view EntryName(const Entry &e) const { return Content().substr(e.name, e.nameLength); }
    std::string_view EntryValue(const Entry &e) const { return Content().substr(e.value, e.valueLength); }
    // A field as the kernel sees it. Writes add no NUL bytes: a file without any needs no search.
    std::string_view Text(std::string_view field) const { return hasNul ? UpToNul(field) : field; }
    // Searched through the view: its searches are inline, the string's are library calls.
    std::string_view Content() const { return content; }
    size_t Offset(std::string_view field) const { return static_cast<size_t>(field.data() - content.data()); }
    Entry MakeEntry(size_t begin, size_t end, const Parsed &p) const;
    void Reread(Entry &e) const;
    uint32_t *SlotOf(std::string_view key, uint32_t hash);
    void Insert(uint32_t index);
    void Rehash();
    void AddEntry(const Entry &e);
    struct KeyPlace {
        bool found = false;
        size_t begin = 0;
        size_t end = 0;
        std::string_view name; // as spelled in the file, up to a NUL byte
        bool hasValue = false;
        std::string_view value;
    };
    bool IsNamed(const Entry &e, const char *key, size_t keyLength) const;
    KeyPlace FindKey(const char *key);
    void Edit(size_t at, size_t length, const std::string &text);
    bool Commit();
};

void Profile::State::Load() {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        usable = (errno == ENOENT);
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
        usable = false;
        close(fd);
        return;
    }
    exists = true;
    mode = st.st_mode & 07777;
    content.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = read(fd, &content[done], content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            usable = false;
            content.clear();
            close(fd);
            return;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    content.resize(done);
    close(fd);

    if (Content().substr(0, kUtf8Bom.size()) == kUtf8Bom) bodyStart = kUtf8Bom.size();
    hasCr = content.find('\r') != std::string::npos;
    hasNul = content.find('\0') != std::string::npos;
    const size_t brk = content.find_first_of("\r\n");
    if (brk != std::string::npos) {
        if (content[brk] == '\n')
            eol = "\n";
        else
            eol = (brk + 1 < content.size() && content[brk + 1] == '\n') ? "\r\n" : "\r";
    }
}

Line Profile::State::LineAt(size_t pos) const {
    const char *const text = content.data();
    const size_t size = content.size();
    const void *nl = std::memchr(text + pos, '\n', size - pos);
    size_t end = nl != nullptr ? static_cast<size_t>(static_cast<const char *>(nl) - text) : size;
    if (hasCr) {
        const void *cr = std::memchr(text + pos, '\r', end - pos);
        if (cr != nullptr) end = static_cast<size_t>(static_cast<const char *>(cr) - text);
    }
    size_t next = end;
    if (next < size) next += (text[next] == '\r' && next + 1 < size && text[next + 1] == '\n') ? 2 : 1;
    return Line{pos, end, next};
}

// Only a line whose first non-blank byte is '[' can be a header: the others are not parsed.
bool Profile::State::IsSectionAt(const Line &line, std::string_view name) const {
    size_t first = line.begin;
    while (first < line.end && IsBlank(content[first])) ++first;
    if (first == line.end || content[first] != '[') return false;
    const Parsed p = ParseAt(first, line.end);
    return p.kind == Kind::Section && SameName(p.name, name);
}

// The section argument of the last lookup again finds its section without trimming or
// comparing names. Headers are found by their '[': the lines between them are not split.
bool Profile::State::FindSection(const char *section) {
    if (cacheValid && std::strcmp(cachedArg.c_str(), section) == 0) return true;
    const std::string_view name = Trim(section);
    if (cacheValid && SameText(cachedName, name)) {
        cachedArg.assign(section);
        return true;
    }
    size_t found = std::string::npos;
    if (name.empty()) {
        found = bodyStart;
    } else {
        for (size_t pos = bodyStart; pos < content.size();) {
            const size_t at = Content().find('[', pos);
            if (at == std::string::npos) break;
            size_t start = at;
            while (start > bodyStart && !IsEol(content[start - 1])) --start;
            const Line line = LineAt(start);
            if (IsSectionAt(line, name)) {
                found = line.next;
                break;
            }
            pos = line.next;
        }
    }
    if (found == std::string::npos) return false;
    CacheSection(section, name, found);
    return true;
}

void Profile::State::CacheSection(const char *section, std::string_view name, size_t body) {
    cachedArg.assign(section);
    cachedName.assign(name);
    cachedBody = body;
    cacheValid = true;
    IndexSection();
}

void Profile::State::IndexSection() {
    entries.clear();
    entries.reserve(kUsualEntries);
    lastFound = 0;
    indexed = true;
    // The section header (or the start of the file) is where an entry goes into an empty section.
    insertAt = cachedBody;
    needsEol = cachedBody > bodyStart && !IsEol(content[cachedBody - 1]);
    for (size_t pos = cachedBody; pos < content.size();) {
        const Line line = LineAt(pos);
        const Parsed p = ParseAt(line.begin, line.end);
        if (p.kind == Kind::Section) break;
        if (p.kind == Kind::Entry) {
            if (indexed && entries.size() < kMaxIndexed) {
                entries.push_back(MakeEntry(line.begin, line.end, p));
            } else if (indexed) {
                indexed = false;
                std::vector<Entry>().swap(entries);
                std::vector<uint32_t>().swap(slots);
            }
            insertAt = line.next;
            needsEol = line.next == line.end;
        }
        pos = line.next;
    }
    if (indexed) Rehash();
}

// An entry line of the file as parsed.
Profile::State::Entry Profile::State::MakeEntry(size_t begin, size_t end, const Parsed &p) const {
    const std::string_view name = Text(p.name);
    const std::string_view value = Text(p.value);
    return Entry{begin,          end,        Offset(name), name.size(), p.hasValue ? Offset(value) : end, value.size(),
                 HashName(name), p.hasValue, true,         false};
}

// A written line read back; the entry keeps the name it was written under.
void Profile::State::Reread(Entry &e) const {
    const Parsed p = ParseAt(e.begin, e.end);
    e.live = p.kind == Kind::Entry && SameName(p.name, EntryName(e));
    e.hasValue = e.live && p.hasValue;
    const std::string_view value = Text(p.value);
    e.value = e.hasValue ? Offset(value) : e.end;
    e.valueLength = e.hasValue ? value.size() : 0;
}

// The slot holding the first entry named `key`, or the empty slot where it would go.
inline uint32_t *Profile::State::SlotOf(std::string_view key, uint32_t hash) {
    const size_t mask = slots.size() - 1;
    uint32_t *const table = slots.data();
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (table[i] == kNoEntry) return &table[i];
        const Entry &e = entries[table[i]];
        if (e.hash == hash && SameText(EntryName(e), key)) return &table[i];
    }
}

// The table keeps the earlier entry of a name that is already there.
inline void Profile::State::Insert(uint32_t index) {
    Entry &e = entries[index];
    uint32_t *slot = SlotOf(EntryName(e), e.hash);
    if (*slot == kNoEntry) {
        *slot = index;
        e.first = true;
    }
}

void Profile::State::Rehash() {
    size_t size = 16;
    while (size < entries.size() * 2) size *= 2;
    slots.assign(size, kNoEntry);
    for (uint32_t i = 0; i < entries.size(); ++i) Insert(i);
}

void Profile::State::AddEntry(const Entry &e) {
    entries.push_back(e);
    if (entries.size() * 2 > slots.size())
        Rehash();
    else
        Insert(static_cast<uint32_t>(entries.size() - 1));
}

// The key argument, untrimmed, names the entry: it is the name, in any case.
bool Profile::State::IsNamed(const Entry &e, const char *key, size_t keyLength) const {
    if (keyLength != e.nameLength) return false;
    const char *const name = content.data() + e.name;
    // Keys are mostly spelled as the file spells them: one block compare settles those.
    return std::memcmp(key, name, keyLength) == 0 || SameText(std::string_view(key, keyLength), EntryName(e));
}

Profile::State::KeyPlace Profile::State::FindKey(const char *key) {
    KeyPlace place;
    if (indexed) {
        const auto at = [this](size_t i) {
            lastFound = i;
            const Entry &e = entries[i];
            return KeyPlace{true, e.begin, e.end, EntryName(e), e.hasValue, EntryValue(e)};
        };
        // The entry after the one found last, or that one again (read, then written), when it
        // is the one the table would give.
        const size_t keyLength = std::strlen(key);
        for (const size_t i : {lastFound + 1, lastFound}) {
            if (i >= entries.size()) continue;
            const Entry &e = entries[i];
            if (e.first && e.live && IsNamed(e, key, keyLength)) return at(i);
        }
        const std::string_view name = Trim(key);
        const uint32_t hash = HashName(name);
        const uint32_t first = *SlotOf(name, hash);
        if (first == kNoEntry) return place;
        if (entries[first].live) return at(first);
        // A rewritten entry may no longer read as one; the later entries of its name follow.
        for (size_t i = first + 1; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            if (e.live && e.hash == hash && SameText(EntryName(e), name)) return at(i);
        }
        return place;
    }
    const std::string_view name = Trim(key);
    for (size_t pos = cachedBody; pos < content.size();) {
        const Line line = LineAt(pos);
        const Parsed p = ParseAt(line.begin, line.end);
        if (p.kind == Kind::Section) break;
        if (p.kind == Kind::Entry && SameName(p.name, name)) {
            return KeyPlace{true, line.begin, line.end, Text(p.name), p.hasValue, Text(p.value)};
        }
        pos = line.next;
    }
    return place;
}

// Edits fall in the cached section or after it; one before it drops the cache.
void Profile::State::Edit(size_t at, size_t length, const std::string &text) {
    content.replace(at, length, text);
    hasCr = hasCr || text.find('\r') != std::string::npos;
    dirty = true;
    if (!cacheValid) return;
    if (at < cachedBody) {
        cacheValid = false;
        return;
    }
    const size_t grown = text.size() - length; // wraps for a shorter text; sums stay right
    for (Entry &e : entries) {
        if (e.begin > at) {
            e.begin += grown;
            e.end += grown;
            e.name += grown;
            e.value += grown;
        } else if (e.begin == at && length > 0) {
            // A rewritten entry starts with its key.
            e.end = at + text.size();
            e.name = at;
            Reread(e);
        }
    }
    if (insertAt > at) insertAt += grown;
}

bool Profile::State::Commit() {
    static std::atomic<uint32_t> counter{0};
    const std::string folder = FolderOf(path);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/.ini~" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    struct stat st {};
    bool ok = exists ? fchmod(fd, mode) == 0 : fstat(fd, &st) == 0;
    if (!exists) mode = st.st_mode & 07777;
    // The new bytes are on disk before the rename, so a crash leaves the old file or the new
    // one, never a half one. The rename is not forced to disk too (no fsync of the folder): that
    // would double the cost of a save, and a crash then at worst keeps the previous settings.
    ok = ok && WriteAll(fd, content) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

Profile::Profile(const char *path) : state_(std::make_unique<State>()) {
    if (path == nullptr || *path == '\0') {
        state_->usable = false;
        return;
    }
    state_->path = path;
    state_->Load();
}

Profile::~Profile() = default;

uint32_t Profile::GetString(const char *section, const char *key, const char *def, char *buf, uint32_t size) {
    if (buf == nullptr || size == 0) return 0;
    State &s = *state_;
    if (s.usable && section != nullptr && key != nullptr && s.FindSection(section)) {
        const State::KeyPlace place = s.FindKey(key);
        if (place.found && place.hasValue) return CopyValue(place.value, buf, size);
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
        !IsOneLine(value)) {
        return false;
    }
    if (!s.usable) {
        s.failed = true;
        return false;
    }
    const std::string_view sec = Trim(section);
    const std::string_view k = Trim(key);
    const std::string_view v = Trim(value);
    if (!s.FindSection(section)) {
        std::string add;
        if (!s.content.empty() && !IsEol(s.content.back())) add += s.eol;
        add.append("[").append(sec).append("]").append(s.eol);
        const size_t at = s.content.size() + add.size();
        add.append(k).append("=").append(v).append(s.eol);
        s.Edit(s.content.size(), 0, add);
        s.CacheSection(section, sec, at);
        return true;
    }
    const State::KeyPlace place = s.FindKey(key);
    if (place.found) {
        // The key keeps its spelling in the file; blanks before it go, as the kernel writes it.
        std::string entry(place.name);
        entry.append("=").append(v);
        s.Edit(place.begin, place.end - place.begin, entry);
        return true;
    }
    const bool needsEol = s.needsEol;
    const size_t at = s.insertAt;
    std::string entry = needsEol ? s.eol : std::string();
    const size_t begin = at + entry.size();
    entry.append(k).append("=").append(v);
    const size_t end = at + entry.size();
    if (!needsEol) entry += s.eol;
    s.Edit(at, 0, entry);
    if (s.indexed) {
        State::Entry e{begin, end, begin, k.size(), end, 0, HashName(k), false, false, false};
        s.Reread(e);
        s.AddEntry(e);
    }
    s.insertAt = needsEol ? end : end + s.eol.size();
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
    s.exists = true;
    return true;
}

} // namespace mivex::platform
