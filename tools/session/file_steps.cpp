// load, save, check and diff: the settings file read as the driver reads it, applied (check,
// diff and a save's analysis on the private twin, never on the board), and compared with what
// the board then holds.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "mivex/registers.hpp"
#include "session.h"

namespace mivexctl {
namespace {

namespace schema = mivex::schema;
using mivex::adc_reg::kChanMaskBits;
using mivex::adc_reg::kCounterWords; // the file's counters are kept to the register's width
constexpr const char *kHeldSection = "held";
constexpr const char *kHeldFile = "held.ini";
constexpr size_t kShownKeyChars = 64; // of a key that is quoted in a finding

// A key of the section with the channel number filled in, and the read that stays after a load.
struct ExpandedKey {
    std::string name;
    const schema::FileKey *key;
    const schema::KeyRead *read;
};

std::vector<ExpandedKey> Expanded(uint32_t channels) {
    std::vector<ExpandedKey> keys;
    for (const schema::FileKey *k : schema::kFileKeys) {
        const std::string name = k->name;
        const schema::KeyRead *read = schema::EffectiveRead(*k);
        const size_t at = name.find("%d");
        if (at == std::string::npos) {
            keys.push_back({name, k, read});
            continue;
        }
        for (uint32_t ch = 0; ch < channels; ++ch) keys.push_back({name.substr(0, at) + std::to_string(ch), k, read});
    }
    return keys;
}

std::string Folded(const std::string &key) {
    std::string folded = key;
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// Keys by their case-folded names.
template <typename T>
using ByName = std::unordered_map<std::string, const T *>;

template <typename T>
const T *Lookup(const ByName<T> &index, const std::string &key) {
    const auto it = index.find(Folded(key));
    return it == index.end() ? nullptr : it->second;
}

// The entries of a section matched with the driver's keys, in one pass: which key each entry
// is, and the first entry of each key (the one the driver reads).
struct Matched {
    std::vector<const ExpandedKey *> key; // per entry; null for an unknown key
    std::vector<const IniEntry *> first;  // per expanded key; null when absent
    const IniEntry *First(const ExpandedKey &k, const std::vector<ExpandedKey> &keys) const {
        return first[static_cast<size_t>(&k - keys.data())];
    }
};

Matched Match(const std::vector<ExpandedKey> &keys, const std::vector<IniEntry> &entries) {
    ByName<ExpandedKey> index;
    size_t longest = 0;
    for (const ExpandedKey &k : keys) {
        index.emplace(Folded(k.name), &k);
        longest = std::max(longest, k.name.size());
    }
    Matched m;
    m.key.reserve(entries.size());
    m.first.assign(keys.size(), nullptr);
    for (const IniEntry &e : entries) {
        const ExpandedKey *k = e.key.size() <= longest ? Lookup(index, e.key) : nullptr;
        m.key.push_back(k);
        if (k != nullptr && m.First(*k, keys) == nullptr) m.first[static_cast<size_t>(k - keys.data())] = &e;
    }
    return m;
}

bool ReadBy(const ExpandedKey &k, uint32_t inputKind) { return schema::HasKind(k.read->kinds, inputKind); }

// A key as a finding quotes it: long ones cut, so that one finding stays small.
std::string Shown(const std::string &key) {
    return key.size() <= kShownKeyChars ? key : key.substr(0, kShownKeyChars) + "...";
}

Finding Note(const std::string &message, WarningKind kind, const std::string &key = std::string(), int line = 0) {
    Finding f{message, Json::Object(), kind, line};
    if (!key.empty()) f.detail.Set("key", Json::String(key));
    f.detail.Set("problem", Json::Bool(f.problem()));
    return f;
}

constexpr WarningKind kLost = WarningKind::NotKept;

uint32_t Bits(uint32_t v) {
    uint32_t n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

bool IsCount(const schema::FileKey *key) {
    for (const schema::FileKey *k : {&schema::key::kPreTriggerSamples, &schema::key::kStartDelayCounter,
                                     &schema::key::kAcquiredSampleCounter, &schema::key::kSkipSampleCounter})
        if (key == k) return true;
    return false;
}

// Why a sample count comes back changed: a mask without channels, or the 16-bit counter.
const IniEntry *FirstOf(const schema::FileKey &key, const std::vector<ExpandedKey> &keys, const Matched &m) {
    for (const ExpandedKey &k : keys)
        if (k.key == &key) return m.First(k, keys);
    return nullptr;
}

std::string CountHint(const std::vector<ExpandedKey> &keys, const Matched &m, const schema::FileKey *key,
                      double samples) {
    const IniEntry *mask = FirstOf(schema::key::kChannelMask, keys, m);
    const IniEntry *format = FirstOf(schema::key::kDataFormat, keys, m);
    const uint32_t channels = Bits(mivex::FieldGet(
        kChanMaskBits, static_cast<uint32_t>(mask ? ParseIniValue(Parser::Strtol, mask->value).value : 1)));
    const uint32_t bytes = format ? static_cast<uint32_t>(ParseIniValue(Parser::Atoi, format->value).value) : 0;
    if (channels == 0) return " (with ChannelMask 0 every sample count is scaled to 0 words)";
    // As the driver reads it: the parsed integer taken as 32 unsigned bits, the product too.
    const auto count = static_cast<uint32_t>(static_cast<int64_t>(samples));
    const uint32_t words = (count * channels * (bytes == 0 ? 2 : bytes)) >> 2; // 32-bit, as the driver
    if (key != &schema::key::kPreTriggerSamples && words > kCounterWords.Mask())
        return " (" + std::to_string(words) + " words do not fit the 16 bits the file's counters keep)";
    return " (the file counts samples per channel, the board 32-bit words)";
}

// The result of a step on one section, with the file's path made absolute.
template <typename R>
R &SectionResult(const Step &step, StepResult *out) {
    R &r = out->body.emplace<R>();
    r.file = AbsolutePath(step.file);
    r.section = step.section;
    return r;
}

// A start key of a submodule that is not master comes back as the follower's value (it follows
// the base module's start): the master mode's doing, not a value the file loses.
bool Follows(const std::vector<IniEntry> &held, const std::string &key, double value) {
    using namespace mivex::start_reg;
    const struct {
        const char *key;
        uint32_t value;
    } follower[] = {{"StartBaseSource", kFollowSource},
                    {"StartBaseInverting", 0},
                    {"StartMode", kFollowMode},
                    {"StopSource", 0},
                    {"StopInverting", 0}};
    for (const IniEntry &h : held) {
        if (!EqualNoCase(h.key, "MasterMode")) continue;
        const auto mode = static_cast<uint32_t>(ParseIniValue(Parser::Atoi, h.value).value);
        if (mivex::FieldGet(mivex::master_mode::kAdc, mode) != 0) return false;
    }
    for (const auto &f : follower)
        if (EqualNoCase(key, f.key)) return value == f.value;
    return false;
}

// Whether some write of the driver's save, of either pass, satisfies pred.
template <typename Pred>
bool AnyWrite(const schema::FileKey &key, Pred pred) {
    for (const schema::PassKeys<schema::KeyWrite> *pass : {&schema::kGenericWrites, &schema::kBoardWrites})
        for (const schema::Rows<schema::KeyWrite> *part : {&pass->head, &pass->channel, &pass->tail})
            for (const schema::KeyWrite &w : *part)
                if (w.key == &key && pred(w)) return true;
    return false;
}

// A key that a save writes only in some states (the external clock's frequency only with the
// external clock): its absence from a section the driver wrote is no finding.
bool WrittenOnCondition(const schema::FileKey &key) {
    return AnyWrite(key, [](const schema::KeyWrite &w) { return w.when != nullptr; });
}

bool WrittenOn(const schema::FileKey &key, uint32_t inputKind) {
    return AnyWrite(key, [&](const schema::KeyWrite &w) { return schema::HasKind(w.kinds, inputKind); });
}

std::string ValueText(const IniEntry &e) {
    const size_t semi = e.value.find(';');
    std::string v = semi == std::string::npos ? e.value : e.value.substr(0, semi);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    return v;
}

// The findings of one entry of the section, as the driver reads it.
void InspectEntry(const IniEntry &e, const ExpandedKey *k, const IniEntry *first, uint32_t inputKind,
                  const std::vector<std::string> &names, Analysis *a) {
    const std::string where = "line " + std::to_string(e.line) + ": ";
    if (k == nullptr) {
        // A suggestion is worked out for the findings that are listed only.
        const bool listed = a->findings.size() < kMaxFindings && e.key.size() <= kShownKeyChars;
        const std::string hint = listed ? DidYouMean(e.key, names) : std::string();
        a->Add(Note(where + "unknown key '" + Shown(e.key) + "'" + hint + ": ignored", kLost, Shown(e.key), e.line));
        return;
    }
    if (first != &e) {
        a->Add(Note(where + e.key + " appears again: the first value is the one read", kLost, e.key, e.line));
        return;
    }
    if (!ReadBy(*k, inputKind)) {
        // A key the driver itself writes on this input kind (the nominal range) is only not read back.
        const bool written = WrittenOn(*k->key, inputKind);
        a->Add(Note(where + e.key + "=" + Shown(ValueText(e)) +
                        (written ? " is not read on input kind " : " is dropped: it does not apply to input kind ") +
                        KindName(inputKind),
                    written ? WarningKind::Note : kLost, e.key, e.line));
        return;
    }
    const ParsedValue p = ParseIniValue(k->key->parser, e.value);
    if (!p.number)
        a->Add(Note(where + e.key + "=" + Shown(e.value) + " is not a number: read as 0", kLost, e.key, e.line));
    else if (!p.ignored.empty())
        a->Add(Note(where + e.key + "=" + Shown(e.value) + " is read as " + FormatValue(Unit::Plain, p.value) + " ('" +
                        Shown(p.ignored) + "' is ignored)",
                    kLost, e.key, e.line));
}

Finding MissingSection(const std::string &path, const std::string &section, const std::vector<IniSection> &sections) {
    std::vector<std::string> names;
    std::string list;
    for (const IniSection &s : sections) {
        if (names.size() == kMaxFindings) break; // enough to choose from
        names.push_back(s.name);
        list += (list.empty() ? "" : ", ") + Shown(s.name);
    }
    if (names.size() < sections.size()) list += ", ...";
    return Note("no section [" + section + "] in " + path + DidYouMean(section, names) +
                    (list.empty() ? " (the file has no sections)" : " (sections: " + list + ")") +
                    "; the driver would apply the default of every key",
                kLost);
}

} // namespace

void Analysis::Add(Finding f) {
    if (findings.size() < kMaxFindings)
        findings.push_back(std::move(f));
    else
        ++omitted;
}

void Analysis::Close() {
    // In the file's order; what is about no one line (the defaults left) after the lines.
    const auto order = [](const Finding &f) { return f.line > 0 ? f.line : INT_MAX; };
    std::stable_sort(findings.begin(), findings.end(),
                     [&](const Finding &x, const Finding &y) { return order(x) < order(y); });
    if (omitted == 0) return;
    Finding f =
        Note(std::to_string(omitted) + " more findings not listed (the first " + std::to_string(kMaxFindings) + " are)",
             kLost);
    f.detail.Set("omitted", Json::Number(static_cast<double>(omitted)));
    findings.push_back(std::move(f));
    omitted = 0;
}

bool Session::SettingsPath(const std::string &path, const std::string &section, StepResult *out) const {
    if (path.size() < MIVEX_PATH_SIZE && section.size() < MIVEX_PATH_SIZE) return true;
    out->error = "file path or section name longer than " + std::to_string(MIVEX_PATH_SIZE - 1) + " characters";
    out->exit = kExitUsage;
    return false;
}

Analysis Session::Inspect(const std::string &path, const std::string &section) const {
    Analysis a;
    std::vector<IniSection> sections;
    const mivex::file::Checked read = ReadIni(path, &sections);
    if (read.outcome == mivex::file::Outcome::Missing) {
        // The system's words for a missing file, as this message has always said it.
        a.Add(Note(path + ": " + std::strerror(ENOENT) + " (the driver would apply the default of every key)", kLost));
        return a;
    }
    if (!read.ok()) {
        a.unreadable = read.error;
        return a;
    }
    const IniSection *found = FindSection(sections, section);
    if (found == nullptr) {
        a.Add(MissingSection(path, section, sections));
        return a;
    }
    a.usable = true;
    a.section = std::move(sections[static_cast<size_t>(found - sections.data())]);
    const std::vector<ExpandedKey> keys = Expanded(channels_);
    const Matched m = Match(keys, a.section.entries);
    std::vector<std::string> names;
    names.reserve(keys.size());
    for (const ExpandedKey &k : keys) names.push_back(k.name);
    for (size_t i = 0; i < a.section.entries.size(); ++i) {
        const ExpandedKey *k = m.key[i];
        InspectEntry(a.section.entries[i], k, k != nullptr ? m.First(*k, keys) : nullptr, inputKind_, names, &a);
    }
    std::string defaults;
    for (const ExpandedKey &k : keys)
        if (ReadBy(k, inputKind_) && m.First(k, keys) == nullptr && !WrittenOnCondition(*k.key))
            defaults += (defaults.empty() ? "" : ", ") + k.name + "=" + k.read->def;
    if (!defaults.empty()) a.Add(Note("left to their defaults: " + defaults, WarningKind::Note));
    return a;
}

// What a service holds, as its own save writes it: a save changes nothing on the board, and the
// file lives in the session's private folder.
std::vector<IniEntry> Session::Held(mivex::client::AdcService &service) {
    const std::string file = folder_.File(kHeldFile);
    if (file.empty()) return {};
    std::remove(file.c_str());
    service.SaveSettings(file, kHeldSection);
    std::vector<IniSection> sections;
    ReadIni(file, &sections);
    std::remove(file.c_str());
    const IniSection *s = FindSection(sections, kHeldSection);
    return s != nullptr ? s->entries : std::vector<IniEntry>{};
}

Status Session::Apply(mivex::client::AdcService &service, const std::string &path, const std::string &section,
                      Analysis *a) {
    const Status loaded = service.LoadSettings(path, section);
    a->held = Held(service);
    const std::vector<ExpandedKey> keys = Expanded(channels_);
    const Matched m = Match(keys, a->section.entries), held = Match(keys, a->held);
    for (size_t i = 0; i < a->section.entries.size(); ++i) {
        const IniEntry &e = a->section.entries[i];
        if (m.key[i] == nullptr || m.First(*m.key[i], keys) != &e) continue;
        const ExpandedKey &k = *m.key[i];
        const IniEntry *saved = held.First(k, keys);
        if (saved == nullptr || !ReadBy(k, inputKind_)) continue;
        const ParsedValue asked = ParseIniValue(k.key->parser, e.value);
        const ParsedValue back = ParseIniValue(k.key->parser, saved->value);
        const double tolerance = 0.5 * std::pow(10.0, -back.decimals) * (back.decimals > 0 ? 1.0 : 0.0);
        if (std::fabs(asked.value - back.value) <= tolerance + 1e-12 * std::fabs(asked.value)) continue;
        const bool follows = Follows(a->held, e.key, back.value);
        Finding f = Note("line " + std::to_string(e.line) + ": " + e.key + "=" + Shown(ValueText(e)) +
                             " comes back as " + ValueText(*saved) +
                             (follows ? " (a submodule that is not master follows the base module's start)"
                                      : " (the board's value, as a save writes it)") +
                             (IsCount(k.key) ? CountHint(keys, m, k.key, asked.value) : std::string()),
                         follows ? WarningKind::SideEffect : kLost, e.key, e.line);
        f.detail.Set("requested", Json::Number(asked.value));
        f.detail.Set("achieved", Json::Number(back.value));
        a->Add(std::move(f));
    }
    return loaded;
}

void Session::Rounded(const Snapshot &board, Analysis *a) const {
    const Snapshot back = twin_->Take();
    const std::vector<Setting> &table = Settings();
    for (size_t i = 0; i < table.size(); ++i) {
        const Setting &s = table[i];
        const std::string key = s.iniKey;
        const schema::FileKey *fileKey = schema::FindFileKey(s.iniKey);
        const schema::KeyRead *read = fileKey != nullptr ? schema::EffectiveRead(*fileKey) : nullptr;
        if (s.integer || s.derived || read == nullptr || !schema::HasKind(read->kinds, inputKind_)) continue;
        for (uint32_t ch = 0; ch < board[i].size() && ch < back[i].size(); ++ch) {
            const Value &was = board[i][ch], &now = back[i][ch];
            if (!was.ok() || !now.ok() || Holds(s, was.value, now.value)) continue;
            const std::string name =
                key.find("%d") == std::string::npos ? key : key.substr(0, key.find("%d")) + std::to_string(ch);
            const IniEntry *e = FindEntry(a->section, name);
            if (e == nullptr) continue; // not written: the finding of its key says why
            // Only what the file's text loses; a value the board quantises again on a load is its own.
            if (Holds(s, was.value, ParseIniValue(Parser::Atof, e->value).value)) continue;
            const Unit unit = UnitOn(s, inputKind_);
            Finding f = Note("line " + std::to_string(e->line) + ": " + e->key + "=" + ValueText(*e) + " keeps " +
                                 Where(s, ch) + " " + FormatValue(unit, was.value) + " as " +
                                 FormatValue(unit, now.value) + " (the file keeps what its decimals hold)",
                             kLost, e->key, e->line);
            f.detail.Set("requested", Json::Number(was.value));
            f.detail.Set("achieved", Json::Number(now.value));
            a->Add(std::move(f));
        }
    }
}

mivex::client::AdcService *Session::TwinService(StepResult *out) {
    if (!twin_) {
        twin_ = std::make_unique<Session>();
        twin_->OpenTwin(*this);
    }
    if (twin_->service_) return &*twin_->service_;
    out->error = "no private twin of the board to check on: " + twin_->setup_.failure;
    out->exit = kExitSetup;
    return nullptr;
}

bool Session::Readable(const Analysis &a, StepResult *out) const {
    if (a.unreadable.empty()) return true;
    out->error = a.unreadable;
    out->exit = kExitDriver;
    return false;
}

void Session::Load(const Step &step, StepResult *out) {
    SettingsFileResult &r = SectionResult<SettingsFileResult>(step, out);
    if (!SettingsPath(r.file, r.section, out) || !Usable(out)) return;
    Analysis a = Inspect(r.file, r.section);
    if (!Readable(a, out)) return;
    if (!a.usable && !options_.defaults) {
        out->error = a.findings.front().message + ": nothing loaded (--defaults applies them)";
        out->exit = kExitDriver;
        return;
    }
    // A usable section is applied once, and what the board then holds is compared with it.
    r.status = a.usable ? Apply(*service_, r.file, r.section, &a) : service_->LoadSettings(r.file, r.section);
    if (!r.status->ok()) {
        out->exit = kExitDriver;
        return;
    }
    a.Close();
    for (Finding &f : a.findings)
        if (f.kind != WarningKind::Note) Warn(out, f.kind, f.message, std::move(f.detail));
}

void Session::Save(const Step &step, StepResult *out) {
    SettingsFileResult &r = SectionResult<SettingsFileResult>(step, out);
    r.save = true;
    if (!SettingsPath(r.file, r.section, out) || !Usable(out)) return;
    // The driver reports success whatever the file system said: find the reason first.
    const mivex::file::Checked writable = mivex::file::CheckWritable(r.file);
    if (!writable.ok()) {
        out->error = "cannot write " + writable.error;
        out->exit = kExitDriver;
        return;
    }
    r.status = service_->SaveSettings(r.file, r.section);
    Analysis a = Inspect(r.file, r.section);
    if (!r.status->ok() || !a.usable) {
        out->error =
            r.status->ok() ? "the section is not in " + r.file + " after the save" : "the driver refused the save";
        out->exit = kExitDriver;
        return;
    }
    // What a later load of this section gives back, found on the twin.
    const Snapshot board = Take();
    mivex::client::AdcService *twin = TwinService(out);
    if (twin == nullptr) return;
    Apply(*twin, r.file, r.section, &a);
    Rounded(board, &a);
    a.Close();
    for (Finding &f : a.findings)
        if (f.kind != WarningKind::Note) Warn(out, f.kind, "saved " + f.message, std::move(f.detail));
}

void Session::Check(const Step &step, StepResult *out) {
    CheckResult &r = SectionResult<CheckResult>(step, out);
    if (!SettingsPath(r.file, r.section, out) || !Usable(out)) return;
    Analysis a = Inspect(r.file, r.section);
    if (!Readable(a, out)) return;
    if (a.usable) {
        mivex::client::AdcService *twin = TwinService(out);
        if (twin == nullptr) return;
        Apply(*twin, r.file, r.section, &a);
    }
    a.Close();
    r.findings = std::move(a.findings);
    for (const Finding &f : *r.findings)
        if (f.problem()) out->exit = kExitNotAsAsked;
}

void Session::Diff(const Step &step, StepResult *out) {
    DiffResult &r = out->body.emplace<DiffResult>();
    const std::string pathA = AbsolutePath(step.file), pathB = AbsolutePath(step.otherFile);
    if (!SettingsPath(pathA, step.section, out) || !SettingsPath(pathB, step.otherSection, out) || !Usable(out)) return;
    Analysis a = Inspect(pathA, step.section), b = Inspect(pathB, step.otherSection);
    for (Analysis *x : {&a, &b}) {
        if (!Readable(*x, out)) return;
        if (!x->usable) {
            out->error = x->findings.front().message;
            out->exit = kExitDriver;
            return;
        }
    }
    mivex::client::AdcService *twin = TwinService(out);
    if (twin == nullptr) return;
    Apply(*twin, pathA, step.section, &a);
    Apply(*twin, pathB, step.otherSection, &b);
    for (Analysis *x : {&a, &b}) {
        x->Close();
        for (Finding &f : x->findings)
            if (f.kind != WarningKind::Note)
                Warn(out, f.kind, (x == &a ? pathA : pathB) + ": " + f.message, std::move(f.detail));
    }
    r.differences.emplace();
    for (const IniEntry &ea : a.held) {
        const IniEntry *eb = nullptr;
        for (const IniEntry &e : b.held)
            if (eb == nullptr && EqualNoCase(e.key, ea.key)) eb = &e;
        const std::string va = ValueText(ea), vb = eb != nullptr ? ValueText(*eb) : std::string("(absent)");
        if (va != vb) r.differences->push_back(Difference{ea.key, va, vb});
    }
    if (!r.differences->empty()) out->exit = kExitNotAsAsked;
}

} // namespace mivexctl
