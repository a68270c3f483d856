// load, save, check and diff: the settings file read as the driver reads it, applied, and
// compared with what the board then holds.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host.h"
#include "mivex/registers.hpp"
#include "session.h"

namespace mivexctl {
namespace {

using mivex::adc_reg::kChanMaskBits;
using mivex::adc_reg::kCounterWords; // the file's counters are kept to the register's width
constexpr const char *kBefore = "mivexctl-before";
constexpr const char *kAfter = "mivexctl-after";

bool ReadBy(Kinds kinds, uint32_t inputKind) {
    return kinds == Kinds::Any || (kinds == Kinds::Fixed) == (inputKind == 0);
}

// The keys of the section with the channel numbers filled in.
struct ExpandedKey {
    std::string name;
    const IniKey *key;
};

std::vector<ExpandedKey> Expanded(uint32_t channels) {
    std::vector<ExpandedKey> keys;
    for (const IniKey &k : IniKeys()) {
        const std::string name = k.key;
        const size_t at = name.find("%d");
        if (at == std::string::npos) {
            keys.push_back({name, &k});
            continue;
        }
        for (uint32_t ch = 0; ch < channels; ++ch) keys.push_back({name.substr(0, at) + std::to_string(ch), &k});
    }
    return keys;
}

const ExpandedKey *Known(const std::vector<ExpandedKey> &keys, const std::string &name) {
    for (const ExpandedKey &k : keys)
        if (EqualNoCase(k.name, name)) return &k;
    return nullptr;
}

Finding Note(const std::string &message, WarningKind kind, const std::string &key = std::string()) {
    Finding f{message, Json::Object(), kind};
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

bool IsCount(const std::string &key) {
    for (const char *k : {"PreTriggerSamples", "StartDelayCounter", "AcquiredSampleCounter", "SkipSampleCounter"})
        if (EqualNoCase(key, k)) return true;
    return false;
}

// Why a sample count comes back changed: a mask without channels, or the 16-bit counter.
std::string CountHint(const IniSection &section, const std::string &key, double samples) {
    const IniEntry *mask = FindEntry(section, "ChannelMask");
    const IniEntry *format = FindEntry(section, "DataFormat");
    const uint32_t channels = Bits(mivex::FieldGet(
        kChanMaskBits, static_cast<uint32_t>(mask ? ParseIniValue(Parser::Strtol, mask->value).value : 1)));
    const uint32_t bytes = format ? static_cast<uint32_t>(ParseIniValue(Parser::Atoi, format->value).value) : 0;
    if (channels == 0) return " (with ChannelMask 0 every sample count is scaled to 0 words)";
    // As the driver reads it: the parsed integer taken as 32 unsigned bits, the product too.
    const auto count = static_cast<uint32_t>(static_cast<int64_t>(samples));
    const uint32_t words = (count * channels * (bytes == 0 ? 2 : bytes)) >> 2; // 32-bit, as the driver
    if (!EqualNoCase(key, "PreTriggerSamples") && words > kCounterWords.Mask())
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

std::string ValueText(const IniEntry &e) {
    const size_t semi = e.value.find(';');
    std::string v = semi == std::string::npos ? e.value : e.value.substr(0, semi);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    return v;
}

} // namespace

bool Session::SettingsPath(const std::string &path, const std::string &section, StepResult *out) const {
    if (path.size() < MIVEX_PATH_SIZE && section.size() < MIVEX_PATH_SIZE) return true;
    out->error = "file path or section name longer than " + std::to_string(MIVEX_PATH_SIZE - 1) + " characters";
    out->exit = kExitUsage;
    return false;
}

Analysis Session::Inspect(const std::string &path, const std::string &section) const {
    Analysis a;
    std::vector<IniSection> sections;
    if (!ReadIni(path, &sections)) {
        a.findings.push_back(
            Note(path + ": " + std::strerror(errno) + " (the driver would apply the default of every key)", kLost));
        return a;
    }
    const IniSection *found = FindSection(sections, section);
    if (found == nullptr) {
        std::vector<std::string> names;
        names.reserve(sections.size());
        for (const IniSection &s : sections) names.push_back(s.name);
        std::string list;
        for (const std::string &n : names) list += (list.empty() ? "" : ", ") + n;
        a.findings.push_back(Note("no section [" + section + "] in " + path + DidYouMean(section, names) +
                                      (list.empty() ? " (the file has no sections)" : " (sections: " + list + ")") +
                                      "; the driver would apply the default of every key",
                                  kLost));
        return a;
    }
    a.usable = true;
    a.section = *found;
    const std::vector<ExpandedKey> keys = Expanded(channels_);
    std::vector<std::string> names;
    names.reserve(keys.size());
    for (const ExpandedKey &k : keys) names.push_back(k.name);
    for (const IniEntry &e : found->entries) {
        const std::string where = "line " + std::to_string(e.line) + ": ";
        const ExpandedKey *k = Known(keys, e.key);
        if (k == nullptr) {
            a.findings.push_back(
                Note(where + "unknown key '" + e.key + "'" + DidYouMean(e.key, names) + ": ignored", kLost, e.key));
            continue;
        }
        if (FindEntry(*found, e.key) != &e) {
            a.findings.push_back(Note(where + e.key + " appears again: the first value is the one read", kLost, e.key));
            continue;
        }
        if (!ReadBy(k->key->kinds, inputKind_)) {
            a.findings.push_back(Note(where + e.key + "=" + ValueText(e) + " is dropped: it does not apply to input kind " +
                                          KindName(inputKind_),
                                      kLost, e.key));
            continue;
        }
        const ParsedValue p = ParseIniValue(k->key->parser, e.value);
        if (!p.number)
            a.findings.push_back(Note(where + e.key + "=" + e.value + " is not a number: read as 0", kLost, e.key));
        else if (!p.ignored.empty())
            a.findings.push_back(Note(where + e.key + "=" + e.value + " is read as " +
                                          FormatValue(Unit::Plain, p.value) + " ('" + p.ignored + "' is ignored)",
                                      kLost, e.key));
    }
    std::string defaults;
    for (const ExpandedKey &k : keys)
        if (ReadBy(k.key->kinds, inputKind_) && FindEntry(*found, k.name) == nullptr)
            defaults += (defaults.empty() ? "" : ", ") + k.name + "=" + k.key->defaultText;
    if (!defaults.empty()) a.findings.push_back(Note("left to their defaults: " + defaults, WarningKind::Note));
    return a;
}

std::vector<IniEntry> Session::Held(const std::string &scratch, const std::string &section) {
    service_->SaveSettings(scratch, section);
    std::vector<IniSection> sections;
    ReadIni(scratch, &sections);
    const IniSection *s = FindSection(sections, section);
    return s != nullptr ? s->entries : std::vector<IniEntry>{};
}

Status Session::Apply(const std::string &path, const std::string &section, bool keep, Analysis *a) {
    const std::string scratch = TempFilePath("mivexctl-settings") + ".ini";
    std::remove(scratch.c_str());
    if (!keep) service_->SaveSettings(scratch, kBefore);
    const Status loaded = service_->LoadSettings(path, section);
    a->held = Held(scratch, kAfter);
    if (!keep) service_->LoadSettings(scratch, kBefore);
    std::remove(scratch.c_str());

    const IniSection &file = a->section;
    const std::vector<ExpandedKey> keys = Expanded(channels_);
    for (const IniEntry &e : file.entries) {
        const ExpandedKey *k = Known(keys, e.key);
        if (k == nullptr || !ReadBy(k->key->kinds, inputKind_) || FindEntry(file, e.key) != &e) continue;
        const IniEntry *saved = nullptr;
        for (const IniEntry &h : a->held)
            if (EqualNoCase(h.key, e.key)) saved = &h;
        if (saved == nullptr) continue;
        const ParsedValue asked = ParseIniValue(k->key->parser, e.value);
        const ParsedValue held = ParseIniValue(k->key->parser, saved->value);
        const double tolerance = 0.5 * std::pow(10.0, -held.decimals) * (held.decimals > 0 ? 1.0 : 0.0);
        if (std::fabs(asked.value - held.value) <= tolerance + 1e-12 * std::fabs(asked.value)) continue;
        const bool follows = Follows(a->held, e.key, held.value);
        Finding f = Note("line " + std::to_string(e.line) + ": " + e.key + "=" + ValueText(e) + " comes back as " +
                             ValueText(*saved) +
                             (follows ? " (a submodule that is not master follows the base module's start)"
                                      : " (the board's value, as a save writes it)") +
                             (IsCount(e.key) ? CountHint(file, e.key, asked.value) : std::string()),
                         follows ? WarningKind::SideEffect : kLost, e.key);
        f.detail.Set("requested", Json::Number(asked.value));
        f.detail.Set("achieved", Json::Number(held.value));
        a->findings.push_back(std::move(f));
    }
    return loaded;
}

void Session::Load(const Step &step, StepResult *out) {
    SettingsFileResult &r = SectionResult<SettingsFileResult>(step, out);
    if (!SettingsPath(r.file, r.section, out) || !Usable(out)) return;
    Analysis a = Inspect(r.file, r.section);
    if (!a.usable && !options_.defaults) {
        out->error = a.findings.front().message + ": nothing loaded (--defaults applies them)";
        out->exit = kExitDriver;
        return;
    }
    // A usable section is applied once, and what the board then holds is compared with it.
    r.status = a.usable ? Apply(r.file, r.section, true, &a) : service_->LoadSettings(r.file, r.section);
    if (!r.status->ok()) {
        out->exit = kExitDriver;
        return;
    }
    for (Finding &f : a.findings)
        if (f.kind != WarningKind::Note) Warn(out, f.kind, f.message, std::move(f.detail));
}

void Session::Save(const Step &step, StepResult *out) {
    SettingsFileResult &r = SectionResult<SettingsFileResult>(step, out);
    r.save = true;
    if (!SettingsPath(r.file, r.section, out) || !Usable(out)) return;
    // The driver reports success whatever the file system said: find the reason first.
    FILE *probe = std::fopen(r.file.c_str(), "a");
    if (probe == nullptr) {
        out->error = "cannot write " + r.file + ": " + std::strerror(errno);
        out->exit = kExitDriver;
        return;
    }
    std::fclose(probe);
    r.status = service_->SaveSettings(r.file, r.section);
    Analysis a = Inspect(r.file, r.section);
    if (!r.status->ok() || !a.usable) {
        out->error =
            r.status->ok() ? "the section is not in " + r.file + " after the save" : "the driver refused the save";
        out->exit = kExitDriver;
        return;
    }
    // What a later load of this section gives back.
    Apply(r.file, r.section, false, &a);
    for (Finding &f : a.findings)
        if (f.kind != WarningKind::Note) Warn(out, f.kind, "saved " + f.message, std::move(f.detail));
}

void Session::Check(const Step &step, StepResult *out) {
    CheckResult &r = SectionResult<CheckResult>(step, out);
    if (!SettingsPath(r.file, r.section, out) || !Usable(out)) return;
    Analysis a = Inspect(r.file, r.section);
    if (a.usable) Apply(r.file, r.section, false, &a);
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
        if (!x->usable) {
            out->error = x->findings.front().message;
            out->exit = kExitDriver;
            return;
        }
    }
    Apply(pathA, step.section, false, &a);
    Apply(pathB, step.otherSection, false, &b);
    for (Analysis *x : {&a, &b})
        for (Finding &f : x->findings)
            if (f.kind != WarningKind::Note)
                Warn(out, f.kind, (x == &a ? pathA : pathB) + ": " + f.message, std::move(f.detail));
    r.differences.emplace();
    for (const IniEntry &ea : a.held) {
        const IniEntry *eb = nullptr;
        for (const IniEntry &e : b.held)
            if (EqualNoCase(e.key, ea.key)) eb = &e;
        const std::string va = ValueText(ea), vb = eb != nullptr ? ValueText(*eb) : std::string("(absent)");
        if (va != vb) r.differences->push_back(Difference{ea.key, va, vb});
    }
    if (!r.differences->empty()) out->exit = kExitNotAsAsked;
}

} // namespace mivexctl
