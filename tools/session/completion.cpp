#include "completion.h"

#include <optional>
#include <sstream>

#include "ini_file.h"
#include "steps.h"

namespace mivexctl {
namespace {

constexpr const char *kShellWords[] = {"trace", "json", "history", "exit", "quit"};
constexpr const char *kChannels[] = {"0", "1"};

// The synopsis word's kind: "NAME" a setting, "FILE_A" a file, "[--ch" the channel option.
ArgKind KindOf(const std::string &word) {
    std::string w = word;
    w.erase(0, w.find_first_not_of('['));
    if (w.rfind("NAME", 0) == 0) return ArgKind::Setting;
    if (w.rfind("VALUE", 0) == 0) return ArgKind::Value;
    if (w.rfind("FILE", 0) == 0) return ArgKind::File;
    if (w.rfind("SECTION", 0) == 0) return ArgKind::Section;
    if (w == "--ch") return ArgKind::Channel;
    return ArgKind::None;
}

std::vector<std::string> Starting(const std::vector<std::string> &words, const std::string &start) {
    std::vector<std::string> out;
    for (const std::string &w : words)
        if (w.compare(0, start.size(), start) == 0) out.push_back(w);
    return out;
}

// The index of the last step word in words, or words.size().
size_t LastStep(const std::vector<std::string> &words) {
    for (size_t i = words.size(); i-- > 0;) {
        const bool optionValue = i > 0 && OptionArgument(words[i - 1], nullptr) != ArgKind::None;
        if (FindStep(words[i]) != nullptr && !optionValue) return i;
    }
    return words.size();
}

} // namespace

std::vector<ArgKind> ArgumentKinds(const std::string &step) {
    std::vector<ArgKind> kinds;
    const StepSpec *spec = FindStep(step);
    if (spec == nullptr) return kinds;
    std::istringstream in(spec->synopsis);
    for (std::string word; in >> word;)
        if (word != "N]") kinds.push_back(KindOf(word));
    return kinds;
}

ArgKind OptionArgument(const std::string &option, std::vector<std::string> *words) {
    for (const OptionHelp &o : OptionHelps()) {
        if (o.name != option || o.metavar.empty()) continue;
        if (o.metavar == "FILE") return ArgKind::File;
        if (words != nullptr && option == "--base") *words = {"mivexsim"};
        if (words != nullptr && option == "--input-kind") *words = {"0", "1", "2"};
        if (words != nullptr && o.metavar == "I|none") *words = {"none"};
        return ArgKind::Value;
    }
    return ArgKind::None;
}

std::vector<std::string> ValueNames(const std::string &setting) {
    std::vector<std::string> names;
    std::optional<uint32_t> channel;
    if (const Setting *s = ResolveSetting(setting, &channel))
        for (const Symbol &y : s->symbols) names.emplace_back(y.name);
    return names;
}

std::vector<std::string> SectionNames(const std::string &file) {
    std::vector<IniSection> sections;
    std::vector<std::string> names;
    if (ReadIni(file, &sections).ok())
        for (const IniSection &s : sections) names.push_back(s.name);
    return names;
}

Candidates Complete(const std::vector<std::string> &before, const std::string &current, bool shell) {
    Candidates c;
    std::vector<std::string> words;
    if (!before.empty()) {
        const ArgKind option = OptionArgument(before.back(), &words);
        if (option == ArgKind::File) c.files = true;
        if (option != ArgKind::None) return Candidates{Starting(words, current), c.files};
        if (before.back() == "--ch") return Candidates{Starting({std::begin(kChannels), std::end(kChannels)}, current)};
    }
    const size_t step = LastStep(before);
    const std::vector<ArgKind> kinds = step < before.size() ? ArgumentKinds(before[step]) : std::vector<ArgKind>{};
    const size_t at = step < before.size() ? before.size() - step - 1 : 0;
    const ArgKind kind = at < kinds.size() ? kinds[at] : ArgKind::None;
    if (kind == ArgKind::Setting) words = SettingNames();
    if (kind == ArgKind::Value) words = ValueNames(before.back());
    if (kind == ArgKind::Section) words = SectionNames(before.back());
    c.files = kind == ArgKind::File;
    if (kind == ArgKind::None || kind == ArgKind::Channel) {
        if (current.rfind('-', 0) == 0) {
            words = OptionNames();
        } else {
            words = StepWords();
            if (kind == ArgKind::Channel) words.insert(words.begin(), "--ch");
            if (shell && before.empty()) words.insert(words.end(), std::begin(kShellWords), std::end(kShellWords));
            if (shell && before.size() == 1 && (before[0] == "trace" || before[0] == "json")) words = {"on", "off"};
        }
    }
    c.words = Starting(words, current);
    return c;
}

} // namespace mivexctl
