// The private-profile reader and writer on random files and random operation sequences,
// checked against an in-memory model of the keys this run has written: a written key reads
// back (in any letter case, cut at the caller's buffer) before and after a commit, a key that
// is nowhere in the file gives the default, a commit without writes leaves the file as it was,
// writes only to sections the file does not hold keep its bytes as the start of the new file,
// text that would span lines is refused, and a commit leaves nothing else in the folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/profile.h"

namespace {

using mivex::platform::Profile;

constexpr uint32_t kBufferSize = 160;
constexpr char kGuard = '\x5A';
constexpr int kMaxCommits = 4; // each one syncs the file and its folder
const char kDefault[] = "<default>";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string FlipCase(std::string s, uint8_t pattern) {
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((pattern >> (i % 8)) & 1) s[i] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    return s;
}

// Between min and max characters of the alphabet.
template <size_t N>
std::string Pick(FuzzedDataProvider &in, const char (&alphabet)[N], size_t min, size_t max) {
    const size_t n = in.ConsumeIntegralInRange<size_t>(min, max);
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[in.ConsumeIntegralInRange<size_t>(0, N - 2)];
    return s;
}

// Section and key names: letters, digits and '_', as the driver's own names are.
std::string Name(FuzzedDataProvider &in) {
    return Pick(in, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", 1, 10);
}

// Values: printable text, inner blanks, ';' and '=' allowed; no surrounding blanks or quotes.
std::string Value(FuzzedDataProvider &in) {
    std::string s = Pick(in, "abcXYZ0189 ;=.,-+#[]_", 0, 150);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

std::string ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Model {
    // lower-case section -> lower-case key -> value
    std::map<std::string, std::map<std::string, std::string>> values;
    std::string fileText; // what the file held before this run, lower-cased

    // A file built by this run from known lines: the first section of each name with the first
    // entry of each key, and whether the entry had a value (text as it reads back, quotes gone).
    struct FileValue {
        bool hasValue;
        bool quoted;
        std::string value;
    };
    bool known = false;
    std::map<std::string, std::map<std::string, FileValue>> file;

    const std::string *Find(const std::string &section, const std::string &key) const {
        auto s = values.find(Lower(section));
        if (s == values.end()) return nullptr;
        auto k = s->second.find(Lower(key));
        return k == s->second.end() ? nullptr : &k->second;
    }
    const FileValue *FindInFile(const std::string &section, const std::string &key) const {
        auto s = file.find(Lower(section));
        if (s == file.end()) return nullptr;
        auto k = s->second.find(Lower(key));
        return k == s->second.end() ? nullptr : &k->second;
    }
    // A key or section the file cannot hold: its name occurs nowhere in the original text.
    bool SurelyAbsent(const std::string &name) const { return fileText.find(Lower(name)) == std::string::npos; }
};

std::string Entry(const std::string &section, const std::string &key) {
    std::string s = section;
    s.append("/").append(key);
    return s;
}

void CheckGet(Profile &p, const Model &model, const std::string &section, const std::string &key, uint32_t size,
              uint8_t casePattern) {
    char buf[kBufferSize + 8];
    std::memset(buf, kGuard, sizeof buf);
    const std::string s = FlipCase(section, casePattern), k = FlipCase(key, casePattern);
    const uint32_t n = p.GetString(s.c_str(), k.c_str(), kDefault, buf, size);
    for (size_t i = size; i < sizeof buf; ++i) FUZZ_CHECK(buf[i] == kGuard, "write past the buffer: " + Entry(s, k));
    if (size == 0) return;
    FUZZ_CHECK(n < size && buf[n] == '\0', "count and terminator: " + Entry(s, k));
    std::string expected;
    if (const std::string *v = model.Find(section, key)) {
        expected = *v;
    } else if (model.known) {
        const Model::FileValue *entry = model.FindInFile(section, key);
        if (entry == nullptr) {
            expected = kDefault;
        } else if (!entry->hasValue) {
            return; // the entry without '=' hides any later one of the same key
        } else {
            // A quoted value cut inside its quotes loses one more character; that is left out.
            if (entry->quoted && size <= entry->value.size() + 2) return;
            expected = entry->value;
        }
    } else if (model.SurelyAbsent(key)) {
        expected = kDefault;
    } else {
        return;
    }
    expected.resize(std::min<size_t>(expected.size(), size - 1));
    FUZZ_CHECK(std::string(buf, n) == expected,
               Entry(s, k) + ": got '" + std::string(buf, n) + "', expected '" + expected + "'");
}

void CheckAll(Profile &p, const Model &model) {
    for (const auto &[section, keys] : model.values) {
        for (const auto &[key, value] : keys) CheckGet(p, model, section, key, kBufferSize, 0);
    }
    for (const auto &[section, keys] : model.file) {
        for (const auto &[key, value] : keys) CheckGet(p, model, section, key, kBufferSize, 0);
    }
}

std::string Blanks(FuzzedDataProvider &in) { return Pick(in, " \t", 0, 2); }

// A file of sections, entries, blank lines and line ends of every kind, with blanks around
// names and values, quoted values, repeated keys and sections, names in any letter case.
std::string BuildFile(FuzzedDataProvider &in, Model &model, std::vector<std::pair<std::string, std::string>> &names) {
    static const char *const kEnds[] = {"\n", "\r\n", "\r"};
    std::string text = in.ConsumeBool() ? "\xEF\xBB\xBF" : "";
    model.known = true;
    std::vector<std::string> sections;
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, 6);
    for (size_t i = 0; i < n; ++i) {
        const std::string section = sections.empty() || in.ConsumeBool()
                                        ? Name(in)
                                        : FlipCase(sections[in.ConsumeIntegralInRange<size_t>(0, sections.size() - 1)],
                                                   in.ConsumeIntegral<uint8_t>());
        const bool first = model.file.count(Lower(section)) == 0;
        auto &keys = model.file[Lower(section)];
        sections.push_back(section);
        text += Blanks(in) + "[" + Blanks(in) + section + Blanks(in) + "]" + (in.ConsumeBool() ? " junk" : "");
        text += kEnds[in.ConsumeIntegralInRange<size_t>(0, 2)];
        const size_t entries = in.ConsumeIntegralInRange<size_t>(0, 6);
        for (size_t j = 0; j < entries; ++j) {
            const std::string key = !names.empty() && in.ConsumeBool()
                                        ? FlipCase(names.back().second, in.ConsumeIntegral<uint8_t>())
                                        : Name(in);
            Model::FileValue v{in.ConsumeIntegralInRange<int>(0, 7) != 0, in.ConsumeBool(), Value(in)};
            text += Blanks(in) + key + Blanks(in);
            if (v.hasValue) {
                text += "=" + Blanks(in) + (v.quoted ? "\"" + v.value + "\"" : v.value) + Blanks(in);
            }
            text += kEnds[in.ConsumeIntegralInRange<size_t>(0, 2)];
            if (in.ConsumeBool()) text += kEnds[0];
            if (first && keys.count(Lower(key)) == 0) keys[Lower(key)] = v;
            names.emplace_back(section, key);
        }
    }
    return text;
}

// Only the settings file may be left in the scratch folder: no temporary file of a commit.
void CheckFolder(const std::string &path) {
    for (const auto &entry : std::filesystem::directory_iterator(fuzz::ScratchDir())) {
        FUZZ_CHECK(entry.path() == path, "left in the folder: " + entry.path().string());
    }
}

// Names and values of any bytes: no check beyond the buffer's bounds and its terminator, and a
// text holding a line break is refused.
void RawOperation(Profile &p, FuzzedDataProvider &in) {
    const std::string section = in.ConsumeRandomLengthString(24), key = in.ConsumeRandomLengthString(24);
    if (in.ConsumeBool()) {
        const std::string raw = in.ConsumeRandomLengthString(40);
        const std::string value = raw.substr(0, raw.find('\0')) + (in.ConsumeBool() ? "\n" : "\r");
        FUZZ_CHECK(!p.WriteString(section.c_str(), key.c_str(), value.c_str()), "a value spanning lines was stored");
        return;
    }
    const uint32_t size = in.ConsumeIntegralInRange<uint32_t>(0, kBufferSize);
    char buf[kBufferSize + 8];
    std::memset(buf, kGuard, sizeof buf);
    const uint32_t n = p.GetString(section.c_str(), key.c_str(), kDefault, buf, size);
    for (size_t i = size; i < sizeof buf; ++i) FUZZ_CHECK(buf[i] == kGuard, "write past the buffer");
    if (size > 0) FUZZ_CHECK(n < size && buf[n] == '\0', "count and terminator");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string path = fuzz::ScratchDir() + "/settings.ini";
    Model model;
    std::vector<std::pair<std::string, std::string>> names;
    const int kind = in.ConsumeIntegralInRange<int>(0, 2); // absent, random bytes, built from known lines
    const std::string original = kind == 0   ? std::string()
                                 : kind == 1 ? in.ConsumeRandomLengthString(4096)
                                             : BuildFile(in, model, names);
    std::filesystem::remove(path);
    if (kind != 0) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << original;
    }
    model.fileText = Lower(original);

    auto profile = std::make_unique<Profile>(path.c_str(), Profile::Access::Save);
    bool written = false, onlyNewSections = true;
    int commits = 0;
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
            std::string section = names.empty() || in.ConsumeBool() ? Name(in) : names.back().first;
            const std::string key = Name(in), value = Value(in);
            FUZZ_CHECK(profile->WriteString(section.c_str(), key.c_str(), value.c_str()), Entry(section, key));
            model.values[Lower(section)][Lower(key)] = value;
            names.emplace_back(section, key);
            written = true;
            onlyNewSections = onlyNewSections && model.SurelyAbsent(section);
            break;
        }
        case 1: {
            const bool known = !names.empty() && in.ConsumeBool();
            const auto name = known ? names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)]
                                    : std::make_pair(Name(in), Name(in));
            CheckGet(*profile, model, name.first, name.second, in.ConsumeIntegralInRange<uint32_t>(0, kBufferSize),
                     in.ConsumeIntegral<uint8_t>());
            break;
        }
        case 2: {
            if (++commits > kMaxCommits) break;
            FUZZ_CHECK(profile->Flush(), "commit");
            const std::string now = ReadFile(path);
            if (!written) FUZZ_CHECK(now == original, "a commit without writes changed the file");
            if (onlyNewSections)
                FUZZ_CHECK(now.compare(0, original.size(), original) == 0, "appending changed the file");
            CheckFolder(path);
            profile.reset();
            profile = std::make_unique<Profile>(path.c_str(), Profile::Access::Save);
            CheckAll(*profile, model);
            break;
        }
        case 3:
            RawOperation(*profile, in);
            break;
        default:
            CheckAll(*profile, model);
            break;
        }
    }
    return 0;
}
