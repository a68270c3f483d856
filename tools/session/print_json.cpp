// The results as JSON: what --json prints and what mivexd sends.
#include <cmath>
#include <cstring>

#include "results.h"

namespace mivexctl {
namespace {

// {"status": name, "code": n}
Json StatusJson(Status s) {
    Json j = Json::Object();
    j.Set("status", Json::String(s.name()));
    j.Set("code", Json::Number(s.code));
    return j;
}

// {"value": v, "status": name, "code": n}
Json ValueJson(const Value &v) {
    Json j = Json::Object();
    j.Set("value", Json::Number(v.value));
    j.Set("status", Json::String(v.status.name()));
    j.Set("code", Json::Number(v.status.code));
    return j;
}

Json CaptureJson(const CaptureStage &c) {
    Json j = StatusJson(c.status);
    j.Set("captured", Json::Number(c.info.captured));
    j.Set("attributes", Json::Number(c.info.attributes));
    return j;
}

Json NumberOrNull(double v) { return std::isfinite(v) ? Json::Number(v) : Json(); }

Json DomainJson(const mivex::schema::Domain &d) {
    namespace schema = mivex::schema;
    Json j = Json::Object();
    j.Set("kind", Json::String(schema::DomainKindText(d.kind)));
    if (d.kind == schema::DomainKind::Range) {
        j.Set("min", NumberOrNull(d.min));
        j.Set("max", NumberOrNull(d.max));
        j.Set("step", d.step > 0 ? Json::Number(d.step) : Json());
        if (!d.values.empty()) {
            Json values = Json::Array();
            for (double v : d.values) values.Push(NumberOrNull(v));
            j.Set("values", std::move(values));
        }
    }
    if (d.kind == schema::DomainKind::Options) {
        Json options = Json::Array();
        for (const schema::Option &o : d.options) {
            Json option = Json::Object();
            option.Set("name", Json::String(o.name));
            option.Set("value", Json::Number(o.value));
            option.Set("meaning", Json::String(o.meaning));
            options.Push(std::move(option));
        }
        j.Set("options", std::move(options));
    }
    j.Set("rule", Json::String(d.rule));
    return j;
}

// One row of describe, as the settings schema gives it (the older members stay).
Json DescribedJson(const DescribedSetting &d, uint32_t inputKind) {
    namespace schema = mivex::schema;
    const Setting &s = *d.setting;
    const schema::Setting &row = *d.row;
    Json aliases = Json::Array();
    for (const char *a : row.aliases)
        if (a != nullptr) aliases.Push(Json::String(a));
    Json fileKeys = Json::Array();
    for (const schema::FileKey *k : row.fileKeys)
        if (k != nullptr) fileKeys.Push(Json::String(k->name));
    Json values = Json::Array();
    for (const Value &v : d.values) values.Push(v.ok() ? Json::Number(v.value) : Json());
    Json symbols = Json::Object();
    for (const Symbol &y : s.symbols) symbols.Set(y.name, Json::Number(y.value));
    Json j = Json::Object();
    j.Set("name", Json::String(row.name));
    j.Set("aliases", std::move(aliases));
    j.Set("label", Json::String(row.label));
    j.Set("unit", Json::String(schema::UnitText(schema::UnitOf(row, inputKind))));
    j.Set("perChannel", Json::Bool(row.perChannel));
    j.Set("readOnly", Json::Bool(row.setCode == 0));
    j.Set("type", Json::String(schema::TypeText(row.type)));
    j.Set("getCode", Json::Number(row.getCode));
    j.Set("setCode", Json::Number(row.setCode));
    j.Set("fileKeys", std::move(fileKeys));
    j.Set("default", d.defaultValue ? Json::Number(*d.defaultValue) : Json());
    j.Set("domain", DomainJson(d.domain));
    j.Set("legal", Json::String(d.legal));
    j.Set("values", std::move(values));
    j.Set("iniKey", Json::String(row.fileKeys[0] != nullptr ? row.fileKeys[0]->name : ""));
    j.Set("symbols", std::move(symbols));
    return j;
}

Json TraceJson(const TraceLog &t) {
    Json trace = Json::Array();
    for (const DecodedAccess &d : t.accesses) {
        Json j = Json::Object();
        j.Set("cmd", Json::String(d.command));
        j.Set("block", Json::Number(d.blockIndex));
        j.Set("reg", Json::Number(d.reg));
        j.Set("name", Json::String(d.name));
        j.Set("value", Json::Number(d.value));
        Json fields = Json::Object();
        for (const auto &f : d.fields) fields.Set(f.first, Json::Number(f.second));
        j.Set("fields", std::move(fields));
        trace.Push(std::move(j));
    }
    return trace;
}

struct JsonPrinter {
    Json *doc;

    void operator()(const std::monostate &) const {}

    void operator()(const InfoResult &r) const {
        doc->Set("setup", ToJson(r.setup));
        if (!r.created) return;
        Json identity = Json::Object();
        if (r.identity.ok()) {
            identity.Set("model", Json::String(r.identity.value.model));
            identity.Set("type", Json::Number(r.identity.value.type));
            identity.Set("version0", Json::Number(r.identity.value.version0));
            identity.Set("version1", Json::Number(r.identity.value.version1));
        }
        identity.Set("status", Json::String(r.identity.status.name()));
        identity.Set("simulated", Json::Bool(r.simulated));
        identity.Set("baseSerial", Json::Number(r.baseSerial));
        if (!r.identityText.empty()) identity.Set("text", Json::String(r.identityText));
        doc->Set("identity", std::move(identity));
        if (r.description) {
            const Result<AdcConfig> &c = *r.description;
            Json d = StatusJson(c.status);
            if (c.ok()) {
                d.Set("bits", Json::Number(c.value.bits));
                d.Set("codeType", Json::Number(c.value.codeType));
                d.Set("minRate", Json::Number(c.value.minRate));
                d.Set("maxRate", Json::Number(c.value.maxRate));
                d.Set("inpRange", Json::Number(c.value.inpRange));
                d.Set("fifoSize", Json::Number(c.value.fifoSize));
                d.Set("adcCount", Json::Number(c.value.adcCount));
            }
            doc->Set("description", std::move(d));
        }
        Json list = Json::Array();
        for (const SIDE_SRVENTRY &e : r.services) {
            Json j = Json::Object();
            j.Set("name", Json::String(std::string(e.name, strnlen(e.name, sizeof e.name))));
            j.Set("number", Json::Number(e.number));
            j.Set("attributes", Json::Number(e.attributes));
            list.Push(std::move(j));
        }
        doc->Set("services", std::move(list));
    }

    void operator()(const ShowResult &r) const {
        if (r.values.empty()) return;
        Json settings = Json::Object();
        const std::vector<Setting> &table = Settings();
        for (size_t i = 0; i < table.size(); ++i) {
            if (!table[i].perChannel) {
                settings.Set(table[i].name, ValueJson(r.values[i].front()));
                continue;
            }
            Json cells = Json::Array();
            for (const Value &v : r.values[i]) cells.Push(ValueJson(v));
            settings.Set(table[i].name, std::move(cells));
        }
        doc->Set("settings", std::move(settings));
    }

    void operator()(const SetResult &r) const {
        doc->Set("name", Json::String(r.setting->name));
        if (r.results.empty()) return;
        Json results = Json::Array();
        for (const ChannelSet &c : r.results) {
            Json j = ValueJson(c.echo);
            j.Set("requested", Json::Number(r.requested));
            if (r.setting->perChannel) j.Set("channel", Json::Number(c.channel));
            if (c.back) {
                j.Set("answered", Json::Number(c.echo.value));
                j.Set("achieved", c.back->ok() ? Json::Number(c.back->value) : Json());
            }
            results.Push(std::move(j));
        }
        doc->Set("results", std::move(results));
    }

    void operator()(const GetResult &r) const {
        doc->Set("name", Json::String(r.setting->name));
        if (r.results.empty()) return;
        Json results = Json::Array();
        for (const ChannelValue &c : r.results) {
            Json j = ValueJson(c.value);
            if (r.setting->perChannel) j.Set("channel", Json::Number(c.channel));
            results.Push(std::move(j));
        }
        doc->Set("results", std::move(results));
    }

    void operator()(const NamesResult &) const {
        Json list = Json::Array();
        for (const Setting &s : Settings()) {
            Json j = Json::Object();
            j.Set("name", Json::String(s.name));
            j.Set("label", Json::String(s.label));
            j.Set("perChannel", Json::Bool(s.perChannel));
            j.Set("readOnly", Json::Bool(!s.set));
            list.Push(std::move(j));
        }
        doc->Set("names", std::move(list));
    }

    void operator()(const DescribeResult &r) const {
        if (!r.described) return;
        doc->Set("inputKind", Json::Number(r.inputKind));
        doc->Set("channels", Json::Number(r.channels));
        Json list = Json::Array();
        for (const DescribedSetting &d : r.settings) list.Push(DescribedJson(d, r.inputKind));
        doc->Set("settings", std::move(list));
    }

    void operator()(const SettingsFileResult &r) const {
        doc->Set("file", Json::String(r.file));
        doc->Set("section", Json::String(r.section));
        if (r.status) {
            doc->Set("status", Json::String(r.status->name()));
            doc->Set("code", Json::Number(r.status->code));
        }
    }

    void operator()(const CheckResult &r) const {
        doc->Set("file", Json::String(r.file));
        doc->Set("section", Json::String(r.section));
        if (!r.findings) return;
        Json list = Json::Array();
        size_t problems = 0;
        for (const Finding &f : *r.findings) {
            Json detail = f.detail;
            detail.Set("kind", Json::String(KindText(f.kind)));
            detail.Set("message", Json::String(f.message));
            list.Push(std::move(detail));
            problems += f.problem() ? 1 : 0;
        }
        doc->Set("findings", std::move(list));
        doc->Set("problems", Json::Number(static_cast<double>(problems)));
    }

    void operator()(const DiffResult &r) const {
        if (!r.differences) return;
        Json list = Json::Array();
        for (const Difference &d : *r.differences) {
            Json j = Json::Object();
            j.Set("key", Json::String(d.key));
            j.Set("a", Json::String(d.a));
            j.Set("b", Json::String(d.b));
            list.Push(std::move(j));
        }
        doc->Set("differences", std::move(list));
    }

    void operator()(const PagesResult &r) const {
        if (!r.pages) return;
        doc->Set("status", Json::String(r.pages->status.name()));
        doc->Set("code", Json::Number(r.pages->status.code));
        doc->Set("result", Json::Number(r.pages->value.result));
        doc->Set("output", Json::Number(r.pages->value.output));
        doc->Set("sheet", Json::String(r.sheet));
    }

    void operator()(const RawResult &r) const {
        doc->Set("command", Json::Number(r.code));
        if (!r.status) return;
        doc->Set("status", Json::String(r.status->name()));
        doc->Set("code", Json::Number(r.status->code));
        Json words = Json::Array();
        for (uint32_t w : r.words) words.Push(Json::Number(w));
        doc->Set("words", std::move(words));
    }

    void operator()(const VersionResult &r) const {
        doc->Set("tool", Json::String(MIVEX_TOOL_VERSION));
        doc->Set("library", Json::String(r.library));
        if (!r.identity.ok()) return;
        doc->Set("version0", Json::Number(r.identity.value.version0));
        doc->Set("version1", Json::Number(r.identity.value.version1));
    }

    void operator()(const HelpResult &r) const { doc->Set("usage", Json::String(r.usage)); }
};

} // namespace

Json ToJson(const SetupResult &s) {
    Json j = Json::Object();
    j.Set("library", Json::String(s.library));
    if (s.base) {
        Json base = StatusJson(*s.base);
        base.Set("library", Json::String(s.baseLibrary));
        j.Set("base", std::move(base));
    }
    if (s.create) {
        Json create = StatusJson(s.create->status);
        create.Set("export", Json::String(s.create->exportName));
        create.Set("result", Json::Number(static_cast<uint32_t>(s.create->result)));
        j.Set("create", std::move(create));
    }
    if (s.attach) j.Set("attach", StatusJson(*s.attach));
    if (s.bind) j.Set("bind", StatusJson(*s.bind));
    if (s.capture) j.Set("capture", CaptureJson(*s.capture));
    if (s.capture) j.Set("resetAdc", Json::Bool(s.resetAdc));
    if (!s.failure.empty()) j.Set("failure", Json::String(s.failure));
    if (s.trace) j.Set("trace", TraceJson(*s.trace));
    return j;
}

Json ToJson(const StepResult &r) {
    Json doc = Json::Object();
    doc.Set("step", Json::String(r.step));
    std::visit(JsonPrinter{&doc}, r.body);
    if (!r.error.empty()) doc.Set("error", Json::String(r.error));
    if (!r.warnings.empty()) {
        Json messages = Json::Array(), details = Json::Array();
        for (const Warning &w : r.warnings) {
            messages.Push(Json::String(w.message));
            Json detail = w.detail;
            detail.Set("kind", Json::String(KindText(w.kind)));
            detail.Set("message", Json::String(w.message));
            details.Push(std::move(detail));
        }
        doc.Set("warnings", std::move(messages));
        doc.Set("warningDetails", std::move(details));
    }
    if (r.trace) doc.Set("trace", TraceJson(*r.trace));
    doc.Set("exit", Json::Number(r.exit));
    return doc;
}

} // namespace mivexctl
