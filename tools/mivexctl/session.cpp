#include "session.h"

#include <cstdio>
#include <cstdlib>

#include "description_files.h"
#include "host.h"
#include "register_view.h"

namespace mivexctl {
namespace {

using mivex::client::Result;
using mivex::client::Status;

constexpr uint32_t kMainBlockId = 1;
constexpr uint32_t kAdcBlockId = 0x5D;
constexpr uint32_t kDefaultFifoWidth = 32;
constexpr uint32_t kDefaultFifoDepth = 8192;
constexpr uint32_t kRawWords = 256; // room for the largest command record
constexpr const char *kPagesOutVariable = "MIVEX_PAGES_OUT";
constexpr size_t kLabelWidth = 32; // columns of `show`
constexpr size_t kCellWidth = 34;

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
    return buf;
}

std::string Padded(const std::string &s, size_t width) {
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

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

std::string Cell(const Setting &s, const Value &v) {
    if (!v.ok()) return v.status.text();
    std::string text = FormatValue(s.unit, v.value);
    if (v.status.code != STATUS_OK) text += " (" + std::string(v.status.name()) + ")";
    return text;
}

std::string Where(const Setting &s, uint32_t ch) {
    return s.perChannel ? std::string(s.label) + " (ch " + std::to_string(ch) + ")" : std::string(s.label);
}

} // namespace

Session::~Session() {
    module_ = mivex::client::Submodule();
    if (board_ != nullptr) sim_destroy(board_);
}

void Session::Fail(const std::string &what, Status status) {
    failure_ = what + " answered " + status.text();
    setupJson_.Set("failure", Json::String(failure_));
}

void Session::Open(const Options &options) {
    options_ = options;
    libraryPath_ = options.library.empty() ? ExecutableDir() + DriverFileName() : options.library;
    setupJson_.Set("library", Json::String(libraryPath_));

    std::string error;
    if (!library_.Open(libraryPath_, &error)) {
        failure_ = error;
        setupJson_.Set("failure", Json::String(failure_));
        return;
    }

    std::vector<uint8_t> idData;
    std::vector<mivex::client::Param> params;
    std::string text;
    if (!options.idDataFile.empty()) {
        if (!ReadFile(options.idDataFile, &text)) {
            failure_ = "cannot read " + options.idDataFile;
            return;
        }
        if (!ParseIdData(text, &idData, &error)) {
            failure_ = options.idDataFile + ": " + error;
            return;
        }
    }
    if (options.subtype) params.push_back({"subtype", std::to_string(*options.subtype)});
    if (!options.paramsFile.empty()) {
        if (!ReadFile(options.paramsFile, &text)) {
            failure_ = "cannot read " + options.paramsFile;
            return;
        }
        if (!ParseParams(text, &params, &error)) {
            failure_ = options.paramsFile + ": " + error;
            return;
        }
    }

    int created = 1;
    board_ = options.shared.empty() ? sim_create(options.serial)
                                    : sim_open_shared(options.shared.c_str(), options.serial, &created);
    if (board_ == nullptr) {
        failure_ = "cannot create the simulated board";
        return;
    }
    if (created != 0) {
        sim_set_block_id(board_, SIM_MAIN_BLOCK, 0);
        sim_set_block_id(board_, SIM_ADC_BLOCK, 0);
        if (options.mainBlock >= 0) sim_set_block_id(board_, static_cast<uint32_t>(options.mainBlock), kMainBlockId);
        if (options.adcBlock >= 0) {
            sim_set_block_id(board_, static_cast<uint32_t>(options.adcBlock), kAdcBlockId);
            sim_set_fifo(board_, static_cast<uint32_t>(options.adcBlock), options.fifoWidth.value_or(kDefaultFifoWidth),
                         options.fifoDepth.value_or(kDefaultFifoDepth));
        }
    }

    const bool fromParams = !params.empty() || !options.paramsFile.empty();
    createdBy_ = fromParams ? "SIDE_initData" : "SIDE_initAuto";
    Result<mivex::client::Creation> made =
        fromParams ? module_.CreateFromParams(library_, idData, params) : module_.CreateAuto(library_, idData);
    creation_ = made.value;
    Json create = StatusJson(made.status);
    create.Set("export", Json::String(createdBy_));
    create.Set("result", Json::Number(static_cast<uint32_t>(made.value.result)));
    setupJson_.Set("create", std::move(create));
    if (!made.ok()) return Fail(createdBy_, made.status);
    if (!module_.created()) return Fail(createdBy_ + " (no object)", made.status);

    sim_log_clear(board_);
    const Status attached = module_.Attach(sim_base(board_), sim_entry(), options.baseName);
    setupJson_.Set("attach", StatusJson(attached));
    if (!attached.ok()) return Fail("attach (side command 0)", attached);

    Result<std::vector<SIDE_SRVENTRY>> list = module_.Services();
    if (!list.ok()) return Fail("service list (side command 15)", list.status);
    services_ = list.value;
    for (size_t i = 0; i < services_.size(); ++i) services_[i].number = static_cast<uint32_t>(i);
    const Status bound = module_.Bind(services_);
    setupJson_.Set("bind", StatusJson(bound));
    if (!bound.ok()) return Fail("bind (side command 14)", bound);
    if (services_.empty()) {
        failure_ = "the submodule has no ADC service";
        return;
    }

    service_.emplace(module_, services_[0].number, options.captureMode);
    capture_ = service_->Capture();
    Json cap = StatusJson(capture_.status);
    cap.Set("captured", Json::Number(capture_.value.captured));
    cap.Set("attributes", Json::Number(capture_.value.attributes));
    setupJson_.Set("capture", std::move(cap));
    const Result<AdcConfig> config = service_->Config();
    if (config.ok() && config.value.adcCount > 0) channels_ = config.value.adcCount;
    Trace(&setup_);
}

bool Session::Usable(StepOutput *out) const {
    if (service_) return true;
    out->error = "no usable submodule: " + failure_;
    out->json.Set("error", Json::String(out->error));
    out->exit = kExitSetup;
    return false;
}

bool Session::CheckChannel(const Step &step, StepOutput *out) const {
    if (!step.channel || *step.channel < channels_) return true;
    out->error = "channel " + std::to_string(*step.channel) + " is out of range: the submodule has " +
                 std::to_string(channels_) + " channel" + (channels_ == 1 ? "" : "s");
    out->json.Set("error", Json::String(out->error));
    out->exit = kExitUsage;
    return false;
}

std::vector<uint32_t> Session::Channels(const Step &step) const {
    if (step.channel) return {*step.channel};
    std::vector<uint32_t> all;
    for (uint32_t ch = 0; ch < channels_; ++ch) all.push_back(ch);
    return all;
}

void Session::Trace(StepOutput *out) const {
    if (!options_.trace || board_ == nullptr) return;
    const uint32_t mainBlock = options_.mainBlock < 0 ? SIM_NEVER : static_cast<uint32_t>(options_.mainBlock);
    const uint32_t adcBlock = options_.adcBlock < 0 ? SIM_NEVER : static_cast<uint32_t>(options_.adcBlock);
    const uint32_t count = sim_log_count(board_);
    Json trace = Json::Array();
    out->lines.push_back("  register accesses: " + std::to_string(count));
    for (uint32_t i = 0; i < count; ++i) {
        const SimAccess *a = sim_log_at(board_, i);
        if (a == nullptr) {
            out->lines.push_back("    (log full: " + std::to_string(count - i) + " more)");
            break;
        }
        const DecodedAccess d = DecodeAccess(*a, mainBlock, adcBlock);
        out->lines.push_back("    " + FormatAccess(d));
        Json j = Json::Object();
        j.Set("cmd", Json::String(d.command));
        j.Set("block", Json::Number(a->block));
        j.Set("reg", Json::Number(d.reg));
        j.Set("name", Json::String(d.name));
        j.Set("value", Json::Number(d.value));
        Json fields = Json::Object();
        for (const auto &f : d.fields) fields.Set(f.first, Json::Number(f.second));
        j.Set("fields", std::move(fields));
        trace.Push(std::move(j));
    }
    out->json.Set("trace", std::move(trace));
}

StepOutput Session::Run(const Step &step) {
    StepOutput out;
    if (board_ != nullptr) sim_log_clear(board_);
    switch (step.kind) {
    case StepKind::Info:
        out.json.Set("step", Json::String("info"));
        Info(&out);
        break;
    case StepKind::Show:
        out.json.Set("step", Json::String("show"));
        Show(&out);
        break;
    case StepKind::Set:
        out.json.Set("step", Json::String("set"));
        Access(step, &out);
        break;
    case StepKind::Get:
        out.json.Set("step", Json::String("get"));
        Access(step, &out);
        break;
    case StepKind::Load:
        out.json.Set("step", Json::String("load"));
        SettingsFile(step, &out);
        break;
    case StepKind::Save:
        out.json.Set("step", Json::String("save"));
        SettingsFile(step, &out);
        break;
    case StepKind::Pages:
        out.json.Set("step", Json::String("pages"));
        Pages(&out);
        break;
    case StepKind::Raw:
        out.json.Set("step", Json::String("raw"));
        Raw(step, &out);
        break;
    case StepKind::Names:
        out.json.Set("step", Json::String("names"));
        Names(&out);
        break;
    case StepKind::Help:
    case StepKind::Shell:
        break;
    }
    Trace(&out);
    return out;
}

void Session::Info(StepOutput *out) {
    out->json.Set("setup", setupJson_);
    out->lines.push_back("driver library:   " + libraryPath_);
    if (!library_.loaded() || !module_.created()) {
        out->lines.push_back("submodule:        none: " + failure_);
        out->exit = kExitSetup;
        return;
    }
    out->lines.push_back("created by:       " + createdBy_ + " (result " +
                         Hex(static_cast<uint32_t>(creation_.result)) + ")");
    Json identity = Json::Object();
    const Result<mivex::client::Identity> id = module_.Info();
    if (id.ok()) {
        out->lines.push_back("model:            " + id.value.model);
        out->lines.push_back("type:             " + Hex(id.value.type));
        out->lines.push_back("version:          " + Hex(id.value.version0) + " " + Hex(id.value.version1));
        identity.Set("model", Json::String(id.value.model));
        identity.Set("type", Json::Number(id.value.type));
        identity.Set("version0", Json::Number(id.value.version0));
        identity.Set("version1", Json::Number(id.value.version1));
    } else {
        out->lines.push_back("identity:         " + id.status.text());
    }
    identity.Set("status", Json::String(id.status.name()));
    out->lines.push_back("base module:      " + options_.baseName + ", serial number " + Hex(options_.serial));
    identity.Set("baseSerial", Json::Number(options_.serial));
    if (!creation_.identity.empty()) {
        std::string text = creation_.identity;
        for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 2)) text.replace(p, 1, ", ");
        while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.pop_back();
        out->lines.push_back("identity text:    " + text);
        identity.Set("text", Json::String(creation_.identity));
    }
    out->json.Set("identity", std::move(identity));

    if (service_) {
        const Result<AdcConfig> c = service_->Config();
        Json d = StatusJson(c.status);
        if (c.ok()) {
            out->lines.push_back("description:      " + std::to_string(c.value.bits) + " bits, code type " +
                                 std::to_string(c.value.codeType) + ", " + std::to_string(c.value.adcCount) +
                                 " channels, rate " + FormatValue(Unit::Hz, c.value.minRate) + " to " +
                                 FormatValue(Unit::Hz, c.value.maxRate) + ", input range " +
                                 std::to_string(c.value.inpRange) + " mV, FIFO " + std::to_string(c.value.fifoSize) +
                                 " bytes");
            d.Set("bits", Json::Number(c.value.bits));
            d.Set("codeType", Json::Number(c.value.codeType));
            d.Set("minRate", Json::Number(c.value.minRate));
            d.Set("maxRate", Json::Number(c.value.maxRate));
            d.Set("inpRange", Json::Number(c.value.inpRange));
            d.Set("fifoSize", Json::Number(c.value.fifoSize));
            d.Set("adcCount", Json::Number(c.value.adcCount));
        } else {
            out->lines.push_back("description:      " + c.status.text());
        }
        out->json.Set("description", std::move(d));
    }

    Json list = Json::Array();
    out->lines.push_back("services:         " + std::to_string(services_.size()));
    for (const SIDE_SRVENTRY &e : services_) {
        const std::string name(e.name, strnlen(e.name, sizeof e.name));
        out->lines.push_back("  " + Padded(name, 16) + "number " + std::to_string(e.number) + ", attributes " +
                             Hex(e.attributes));
        Json j = Json::Object();
        j.Set("name", Json::String(name));
        j.Set("number", Json::Number(e.number));
        j.Set("attributes", Json::Number(e.attributes));
        list.Push(std::move(j));
    }
    out->json.Set("services", std::move(list));
    if (service_)
        out->lines.push_back("capture:          " + capture_.status.text() + ", captured " +
                             std::to_string(capture_.value.captured) + ", attributes " +
                             Hex(capture_.value.attributes));
    if (!failure_.empty()) {
        out->lines.push_back("problem:          " + failure_);
        out->exit = kExitSetup;
    }
}

void Session::Show(StepOutput *out) {
    if (!Usable(out)) return;
    Json settings = Json::Object();
    std::string header = Padded("setting", kLabelWidth + 2);
    for (uint32_t ch = 0; ch < channels_; ++ch) header += Padded("ch " + std::to_string(ch), kCellWidth);
    while (header.back() == ' ') header.pop_back();
    out->lines.push_back(header);
    bool channelPart = true;
    for (const Setting &s : Settings()) {
        if (channelPart && !s.perChannel) {
            channelPart = false;
            out->lines.push_back("");
        }
        std::string line = "  " + Padded(s.label, kLabelWidth);
        if (s.perChannel) {
            Json cells = Json::Array();
            for (uint32_t ch = 0; ch < channels_; ++ch) {
                const Value v = s.get(*service_, ch);
                line += Padded(Cell(s, v), kCellWidth);
                cells.Push(ValueJson(v));
            }
            settings.Set(s.name, std::move(cells));
        } else {
            const Value v = s.get(*service_, 0);
            line += Cell(s, v);
            settings.Set(s.name, ValueJson(v));
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out->lines.push_back(line);
    }
    out->json.Set("settings", std::move(settings));
}

// set and get: one result per channel named (or every channel), each with its status.
void Session::Access(const Step &step, StepOutput *out) {
    const Setting &s = *step.setting;
    const bool set = step.kind == StepKind::Set;
    out->json.Set("name", Json::String(s.name));
    if (!Usable(out) || !CheckChannel(step, out)) return;
    Json results = Json::Array();
    const std::vector<uint32_t> channels = s.perChannel ? Channels(step) : std::vector<uint32_t>{0};
    for (uint32_t ch : channels) {
        const Value v = set ? s.set(*service_, ch, step.value) : s.get(*service_, ch);
        Json j = ValueJson(v);
        if (set) {
            out->lines.push_back(Where(s, ch) + ": requested " + FormatValue(s.unit, step.value) + ", " +
                                 (v.ok() ? "achieved " + Cell(s, v) : v.status.text()));
            j.Set("requested", Json::Number(step.value));
            j.Set("achieved", Json::Number(v.value));
        } else {
            out->lines.push_back(Where(s, ch) + ": " + Cell(s, v));
        }
        if (s.perChannel) j.Set("channel", Json::Number(ch));
        results.Push(std::move(j));
        if (!v.ok()) out->exit = kExitDriver;
    }
    out->json.Set("results", std::move(results));
}

void Session::SettingsFile(const Step &step, StepOutput *out) {
    const bool load = step.kind == StepKind::Load;
    const std::string path = AbsolutePath(step.file);
    out->json.Set("file", Json::String(path));
    out->json.Set("section", Json::String(step.section));
    if (path.size() >= MIVEX_PATH_SIZE || step.section.size() >= MIVEX_PATH_SIZE) {
        out->error = "file path or section name longer than " + std::to_string(MIVEX_PATH_SIZE - 1) + " characters";
        out->exit = kExitUsage;
        return;
    }
    if (!Usable(out)) return;
    const Status s = load ? service_->LoadSettings(path, step.section) : service_->SaveSettings(path, step.section);
    out->lines.push_back(std::string(load ? "loaded [" : "saved [") + step.section + (load ? "] from " : "] to ") +
                         path + ": " + s.text());
    out->json.Set("status", Json::String(s.name()));
    out->json.Set("code", Json::Number(s.code));
    if (!s.ok()) out->exit = kExitDriver;
}

void Session::Pages(StepOutput *out) {
    if (!Usable(out)) return;
    const char *given = std::getenv(kPagesOutVariable);
    const std::string sheetPath =
        given != nullptr && *given != '\0' ? std::string(given) : TempFilePath("mivexctl-pages");
    if (given == nullptr || *given == '\0') {
        std::remove(sheetPath.c_str());
        SetEnvironment(kPagesOutVariable, sheetPath.c_str());
    }
    const Result<PropPagesArgs> r = service_->Pages();
    out->lines.push_back("property pages: " + r.status.text() + ", INFO_InitPages result " +
                         std::to_string(r.value.result) + ", output " + Hex(r.value.output));
    out->json.Set("status", Json::String(r.status.name()));
    out->json.Set("code", Json::Number(r.status.code));
    out->json.Set("result", Json::Number(r.value.result));
    out->json.Set("output", Json::Number(r.value.output));
    std::string sheet;
    if (given != nullptr && *given != '\0') {
        out->lines.push_back("sheet written to " + sheetPath);
    } else {
        if (ReadFile(sheetPath, &sheet)) {
            std::string line;
            for (char c : sheet) {
                if (c == '\n') {
                    out->lines.push_back(line.empty() ? line : "  " + line);
                    line.clear();
                } else if (c != '\r') {
                    line += c;
                }
            }
            if (!line.empty()) out->lines.push_back("  " + line);
        }
        std::remove(sheetPath.c_str());
        SetEnvironment(kPagesOutVariable, "");
    }
    out->json.Set("sheet", Json::String(sheet));
    if (!r.ok()) out->exit = kExitDriver;
}

void Session::Raw(const Step &step, StepOutput *out) {
    out->json.Set("command", Json::Number(step.code));
    if (!Usable(out)) return;
    std::vector<uint32_t> record(kRawWords, 0);
    std::copy(step.words.begin(), step.words.end(), record.begin());
    const Status s = service_->Raw(step.code, record.data());
    const size_t shown = step.words.size() < 4 ? 4 : step.words.size();
    std::string words;
    Json list = Json::Array();
    for (size_t i = 0; i < shown; ++i) {
        words += " " + Hex(record[i]);
        list.Push(Json::Number(record[i]));
    }
    out->lines.push_back("raw " + Hex(step.code) + ": " + s.text() + ", words" + words);
    out->json.Set("status", Json::String(s.name()));
    out->json.Set("code", Json::Number(s.code));
    out->json.Set("words", std::move(list));
    if (!s.ok()) out->exit = kExitDriver;
}

void Session::Names(StepOutput *out) const {
    Json list = Json::Array();
    out->lines.push_back(Padded("name", 20) + Padded("what", 32) + "kind");
    for (const Setting &s : Settings()) {
        std::string kind = s.perChannel ? "per channel" : "";
        if (!s.set) kind += kind.empty() ? "read only" : ", read only";
        out->lines.push_back(Padded(s.name, 20) + Padded(s.label, 32) + kind);
        Json j = Json::Object();
        j.Set("name", Json::String(s.name));
        j.Set("label", Json::String(s.label));
        j.Set("perChannel", Json::Bool(s.perChannel));
        j.Set("readOnly", Json::Bool(!s.set));
        list.Push(std::move(j));
    }
    out->json.Set("names", std::move(list));
}

} // namespace mivexctl
