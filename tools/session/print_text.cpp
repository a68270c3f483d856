// The results as text lines: what mivexctl prints on standard output.
#include <cstring>

#include "results.h"

namespace mivexctl {
namespace {

using Lines = std::vector<std::string>;

constexpr size_t kLabelWidth = 32; // columns of `show`
constexpr size_t kCellWidth = 34;

std::string Padded(const std::string &s, size_t width) {
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

std::string TrimmedRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void PushSplit(const std::string &text, const std::string &indent, Lines *lines) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines->push_back(line.empty() ? line : indent + line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines->push_back(indent + line);
}

struct TextPrinter {
    Lines *lines;

    void operator()(const std::monostate &) const {}

    void operator()(const InfoResult &r) const {
        lines->push_back("driver library:   " + r.setup.library);
        if (!r.created) {
            lines->push_back("submodule:        none: " + r.setup.failure);
            return;
        }
        lines->push_back("created by:       " + r.setup.create->exportName + " (result " +
                         Hex(static_cast<uint32_t>(r.setup.create->result)) + ")");
        if (r.identity.ok()) {
            lines->push_back("model:            " + r.identity.value.model);
            lines->push_back("type:             " + Hex(r.identity.value.type));
            lines->push_back("version:          " + Hex(r.identity.value.version0) + " " +
                             Hex(r.identity.value.version1));
        } else {
            lines->push_back("identity:         " + r.identity.status.text());
        }
        lines->push_back("base module:      " + r.baseName + ", serial number " + Hex(r.baseSerial) +
                         (r.baseSpec.empty() ? std::string() : ", from " + r.baseSpec) +
                         (!r.simulated           ? std::string()
                          : r.sharedName.empty() ? ", simulated (a fresh board for this run)"
                                                 : ", simulated, shared as '" + r.sharedName + "'"));
        if (!r.identityText.empty()) {
            std::string text = r.identityText;
            for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 2))
                text.replace(p, 1, ", ");
            while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.pop_back();
            lines->push_back("identity text:    " + text);
        }
        if (r.description) {
            const Result<AdcConfig> &c = *r.description;
            lines->push_back("description:      " +
                             (!c.ok() ? c.status.text()
                                      : std::to_string(c.value.bits) + " bits, code type " +
                                            std::to_string(c.value.codeType) + ", " + std::to_string(c.value.adcCount) +
                                            " channels, rate " + FormatValue(Unit::Hz, c.value.minRate) + " to " +
                                            FormatValue(Unit::Hz, c.value.maxRate) + ", input range " +
                                            std::to_string(c.value.inpRange) + " mV, FIFO " +
                                            std::to_string(c.value.fifoSize) + " bytes"));
        }
        lines->push_back("services:         " + std::to_string(r.services.size()));
        for (const SIDE_SRVENTRY &e : r.services)
            lines->push_back("  " + Padded(std::string(e.name, strnlen(e.name, sizeof e.name)), 16) + "number " +
                             std::to_string(e.number) + ", attributes " + Hex(e.attributes));
        if (r.description && r.setup.capture)
            lines->push_back("capture:          " + r.setup.capture->status.text() + ", captured " +
                             std::to_string(r.setup.capture->info.captured) + ", attributes " +
                             Hex(r.setup.capture->info.attributes));
        if (!r.setup.failure.empty()) lines->push_back("problem:          " + r.setup.failure);
    }

    void operator()(const ShowResult &r) const {
        if (r.values.empty()) return;
        std::string header = Padded("setting", kLabelWidth + 2);
        for (uint32_t ch = 0; ch < r.channels; ++ch) header += Padded("ch " + std::to_string(ch), kCellWidth);
        lines->push_back(TrimmedRight(header));
        const std::vector<Setting> &table = Settings();
        bool channelPart = true;
        for (size_t i = 0; i < table.size(); ++i) {
            const Setting &s = table[i];
            if (channelPart && !s.perChannel) {
                channelPart = false;
                lines->push_back("");
            }
            std::string line = "  " + Padded(s.label, kLabelWidth);
            for (const Value &v : r.values[i])
                line += s.perChannel ? Padded(Cell(s, v, r.inputKind), kCellWidth) : Cell(s, v, r.inputKind);
            lines->push_back(TrimmedRight(line));
        }
    }

    void operator()(const SetResult &r) const {
        const Setting &s = *r.setting;
        for (const ChannelSet &c : r.results)
            lines->push_back(Where(s, c.channel) + ": requested " + FormatValue(UnitOn(s, r.inputKind), r.requested) +
                             ", " + (c.back ? "achieved " + Cell(s, *c.back, r.inputKind) : c.echo.status.text()));
    }

    void operator()(const GetResult &r) const {
        for (const ChannelValue &c : r.results)
            lines->push_back(Where(*r.setting, c.channel) + ": " + Cell(*r.setting, c.value, r.inputKind));
    }

    void operator()(const NamesResult &) const {
        lines->push_back(Padded("name", 20) + Padded("what", 32) + "kind");
        for (const Setting &s : Settings()) {
            std::string kind = s.perChannel ? "per channel" : "";
            if (!s.set) kind += kind.empty() ? "read only" : ", read only";
            lines->push_back(Padded(s.name, 20) + Padded(s.label, 32) + kind);
        }
    }

    void operator()(const DescribeResult &r) const {
        if (!r.described) return;
        lines->push_back("input kind " + KindName(r.inputKind) + ", " + std::to_string(r.channels) + " channels");
        for (const DescribedSetting &d : r.settings) {
            const Setting &s = *d.setting;
            std::string now;
            for (size_t ch = 0; ch < d.values.size(); ++ch) {
                const Value &v = d.values[ch];
                now += (now.empty() ? "" : ", ") + (s.perChannel ? "ch " + std::to_string(ch) + " " : std::string()) +
                       (v.ok() ? FormatValue(UnitOn(s, r.inputKind), v.value) : v.status.text());
            }
            std::string names, reachable;
            for (const mivex::schema::Option &o : d.domain.options)
                names += (names.empty() ? "" : ", ") + std::string(o.name) + " = " + Hex(o.value) + " " + o.meaning;
            for (double v : d.domain.values)
                reachable += (reachable.empty() ? "" : ", ") + DomainValue(d.domain.unit, v);
            lines->push_back(std::string(s.name) + "  (" + s.label + (s.perChannel ? ", per channel" : "") + ")");
            lines->push_back("  legal:    " + d.legal);
            if (!names.empty()) lines->push_back("  names:    " + names);
            if (!reachable.empty()) lines->push_back("  values:   " + reachable);
            lines->push_back("  now:      " + now);
            lines->push_back("  file key: " + d.fileKeys);
            lines->push_back("  commands: get " + Hex(s.getCode) +
                             (s.setCode != 0 ? ", set " + Hex(s.setCode) : std::string(", read only")));
        }
    }

    void operator()(const SettingsFileResult &r) const {
        if (!r.status) return;
        lines->push_back((r.save ? "saved [" : "loaded [") + r.section + (r.save ? "] to " : "] from ") + r.file +
                         ": " + r.status->text());
    }

    void operator()(const CheckResult &r) const {
        if (!r.findings) return;
        size_t problems = 0;
        for (const Finding &f : *r.findings) {
            lines->push_back(std::string(f.problem() ? "problem: " : "note:    ") + f.message);
            problems += f.problem() ? 1 : 0;
        }
        lines->push_back(
            "[" + r.section + "] of " + r.file + ": " +
            (problems == 0 ? "loads as written" : std::to_string(problems) + " problem" + (problems == 1 ? "" : "s")));
    }

    void operator()(const DiffResult &r) const {
        if (!r.differences) return;
        for (const Difference &d : *r.differences) lines->push_back(d.key + ": " + d.a + " -> " + d.b);
        if (r.differences->empty()) lines->push_back("the two sections program the board alike");
    }

    void operator()(const PagesResult &r) const {
        if (!r.pages) return;
        lines->push_back("property pages: " + r.pages->status.text() + ", INFO_InitPages result " +
                         std::to_string(r.pages->value.result) + ", output " + Hex(r.pages->value.output));
        if (!r.sheetPath.empty())
            lines->push_back("sheet written to " + r.sheetPath);
        else
            PushSplit(r.sheet, "  ", lines);
    }

    void operator()(const RawResult &r) const {
        if (!r.status) return;
        std::string words;
        for (uint32_t w : r.words) words += " " + Hex(w);
        lines->push_back("raw " + Hex(r.code) + ": " + r.status->text() + ", words" + words);
    }

    void operator()(const VersionResult &r) const {
        lines->push_back(std::string("mivexctl ") + MIVEX_TOOL_VERSION);
        lines->push_back("driver library: " + r.library);
        lines->push_back(
            !r.identity.ok()
                ? "driver version: unknown (" + (r.failure.empty() ? r.identity.status.text() : r.failure) + ")"
                : "driver version: " + Hex(r.identity.value.version0) + " " + Hex(r.identity.value.version1));
    }

    void operator()(const HelpResult &r) const { PushSplit(r.usage, "", lines); }
};

} // namespace

std::vector<std::string> TextLines(const TraceLog &t) {
    Lines lines{"  register accesses: " + std::to_string(t.count)};
    for (const DecodedAccess &d : t.accesses) lines.push_back("    " + FormatAccess(d));
    if (t.accesses.size() < t.count)
        lines.push_back("    (log full: " + std::to_string(t.count - t.accesses.size()) + " more)");
    return lines;
}

std::vector<std::string> TextLines(const StepResult &r) {
    Lines lines;
    std::visit(TextPrinter{&lines}, r.body);
    if (r.trace) {
        const Lines trace = TextLines(*r.trace);
        lines.insert(lines.end(), trace.begin(), trace.end());
    }
    return lines;
}

} // namespace mivexctl
