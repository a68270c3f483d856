#include "session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "description_files.h"
#include "host.h"
#include "register_view.h"
#include "steps.h"

namespace mivexctl {
namespace {

using mivex::client::Result;
using mivex::client::Status;

constexpr const char *kSimulatorName = "SIMBASE";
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

// The board holds what was asked: words exactly, reals to the last few digits of a double.
bool Same(const Setting &s, double asked, double held) {
    if (s.integer) return asked == held;
    return std::fabs(asked - held) <= 1e-9 * std::max(std::fabs(asked), std::fabs(held)) + 1e-12;
}

bool SameValue(const Value &a, const Value &b) { return a.status.code == b.status.code && a.value == b.value; }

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

bool Session::OpenSimulator(const Options &options) {
    int created = 1;
    board_ = options.shared.empty() ? sim_create(options.serial)
                                    : sim_open_shared(options.shared.c_str(), options.serial, &created);
    if (board_ == nullptr) {
        failure_ = "cannot create the simulated board";
        return false;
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
    return true;
}

void Session::Open(const Options &options) {
    options_ = options;
    libraryPath_ = options.library.empty() ? mivex::DefaultDriverPath() : options.library;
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
    constexpr uint32_t kInputKindBits = 0xF;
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

    void *baseObject = nullptr;
    MIVEX_BASE_ENTRY baseEntry = nullptr;
    if (!options.base.empty()) {
        const mivex::client::BaseSpec spec = mivex::client::ParseBaseSpec(options.base);
        const Status opened{base_.Open(spec.library, spec.options, library_.folder(), &error)};
        Json base = StatusJson(opened);
        base.Set("library", Json::String(spec.library));
        setupJson_.Set("base", std::move(base));
        if (!opened.ok() || !base_.opened()) {
            failure_ = "base module " + options.base + ": " + error;
            setupJson_.Set("failure", Json::String(failure_));
            return;
        }
        baseObject = base_.object();
        baseEntry = base_.entry();
        baseName_ = options.baseName.empty() ? base_.name() : options.baseName;
    } else {
        if (!OpenSimulator(options)) return;
        baseObject = sim_base(board_);
        baseEntry = sim_entry();
        baseName_ = options.baseName.empty() ? std::string(kSimulatorName) : options.baseName;
    }

    for (const mivex::client::Param &p : params) {
        uint32_t v = 0;
        if (EqualNoCase(p.key, "subtype") && ParseWord(p.value, &v)) inputKind_ = v & kInputKindBits;
        if (EqualNoCase(p.key, "dlgtype") && !p.value.empty()) pagesLibrary_ = p.value;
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

    if (board_ != nullptr) sim_log_clear(board_);
    const Status attached = module_.Attach(baseObject, baseEntry, baseName_);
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
    // The capture finds the blocks by their IDs; without them every command is refused.
    if (!capture_.ok()) {
        Fail("capture (service command 1)", capture_.status);
        service_.reset();
    } else if (options.adcBlock < 0 || options.mainBlock < 0 || capture_.value.captured == 0) {
        failure_ = std::string("the base module has no ") +
                   (options.adcBlock < 0    ? "ADC block (ID 0x5D)"
                    : options.mainBlock < 0 ? "main block (ID 1)"
                                            : "usable ADC block") +
                   ": the capture found nothing to drive";
        setupJson_.Set("failure", Json::String(failure_));
        service_.reset();
    }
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

void Session::Trace(StepOutput *out) {
    if (!options_.trace || traced_) return;
    traced_ = true;
    if (board_ == nullptr) {
        out->lines.emplace_back("  register accesses: not recorded (only the built-in simulated board keeps a log)");
        return;
    }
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
    out.json.Set("step", Json::String(step.spec->word));
    if (board_ != nullptr) sim_log_clear(board_);
    traced_ = false;
    if (step.spec->run != nullptr) (this->*(step.spec->run))(step, &out);
    Trace(&out);
    if (!out.warnings.empty() && options_.strict && out.exit == kExitOk) out.exit = kExitNotAsAsked;
    out.json.Set("exit", Json::Number(out.exit));
    return out;
}

void Warn(StepOutput *out, const std::string &message, Json detail) {
    out->warnings.push_back(message);
    out->json.Member("warnings", Json::Array()).Push(Json::String(message));
    detail.Set("message", Json::String(message));
    out->json.Member("warningDetails", Json::Array()).Push(std::move(detail));
}

void Session::Info(const Step &, StepOutput *out) {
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
    const bool simulated =
        board_ != nullptr || mivex::client::ParseBaseSpec(options_.base).library == mivex::client::kSimulatorLibrary;
    out->lines.push_back("base module:      " + baseName_ + ", serial number " + Hex(BaseSerial()) +
                         (options_.base.empty() ? std::string() : ", from " + options_.base) +
                         (!simulated                ? std::string()
                          : options_.shared.empty() ? ", simulated (a fresh board for this run)"
                                                    : ", simulated, shared as '" + options_.shared + "'"));
    identity.Set("simulated", Json::Bool(simulated));
    identity.Set("baseSerial", Json::Number(BaseSerial()));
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

void Session::Show(const Step &, StepOutput *out) {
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

namespace {

// Range and gain are two views of one setting of a channel: setting one changes the other.
bool Views(const Setting &a, const Setting &b) {
    const std::string x = a.name, y = b.name;
    return (x == "range" && y == "gain") || (x == "gain" && y == "range");
}

} // namespace

Snapshot Session::Take() const {
    Snapshot all;
    for (const Setting &s : Settings()) {
        std::vector<Value> values;
        for (uint32_t ch = 0; ch < (s.perChannel ? channels_ : 1); ++ch) values.push_back(s.get(*service_, ch));
        all.push_back(std::move(values));
    }
    return all;
}

void Session::SideEffects(const Setting &changed, const std::vector<uint32_t> &channels, const Snapshot &before,
                          const Snapshot &after, StepOutput *out) const {
    const std::vector<Setting> &table = Settings();
    for (size_t i = 0; i < table.size(); ++i) {
        const Setting &s = table[i];
        for (uint32_t ch = 0; ch < before[i].size(); ++ch) {
            const bool asked = std::find(channels.begin(), channels.end(), ch) != channels.end() &&
                               (&s == &changed || Views(s, changed));
            if (asked || s.derived || SameValue(before[i][ch], after[i][ch])) continue;
            Json d = Json::Object();
            d.Set("kind", Json::String("side effect"));
            d.Set("name", Json::String(s.name));
            if (s.perChannel) d.Set("channel", Json::Number(ch));
            d.Set("old", Json::Number(before[i][ch].value));
            d.Set("new", Json::Number(after[i][ch].value));
            Warn(out,
                 std::string("setting ") + changed.name + " also changed " + Where(s, ch) + ": " +
                     Cell(s, before[i][ch]) + " -> " + Cell(s, after[i][ch]),
                 std::move(d));
        }
    }
    // The start level is kept in volts of the watched channel, the threshold DAC in a code: a
    // new range of that channel changes what the code means while the level reads the same.
    const size_t range = static_cast<size_t>(&*FindSetting("range") - table.data());
    const size_t source = static_cast<size_t>(&*FindSetting("start-source") - table.data());
    const size_t level = static_cast<size_t>(&*FindSetting("start-level") - table.data());
    const double watched = before[source][0].value;
    if (watched != 0.0 && watched != 1.0) return;
    const uint32_t ch = static_cast<uint32_t>(watched);
    if (ch >= before[range].size()) return;
    const double was = before[range][ch].value, now = after[range][ch].value;
    if (was == now || was == 0.0 || after[level][0].value == 0.0) return;
    const double means = after[level][0].value * now / was;
    Json d = Json::Object();
    d.Set("kind", Json::String("meaning"));
    d.Set("name", Json::String("start-level"));
    d.Set("old", Json::Number(after[level][0].value));
    d.Set("new", Json::Number(means));
    Warn(out,
         "start level reads " + FormatValue(Unit::Volt, after[level][0].value) +
             " but the comparator watches channel " + std::to_string(ch) + ", whose range went " +
             FormatValue(Unit::Volt, was) + " -> " + FormatValue(Unit::Volt, now) +
             ": the threshold now stands at about " + FormatValue(Unit::Volt, means) + " (set start-level again)",
         std::move(d));
}

namespace {

// A hint on why the board holds another value than the one asked for.
std::string Why(const Setting &s, const Snapshot &before) {
    const std::vector<Setting> &table = Settings();
    const size_t source = static_cast<size_t>(&*FindSetting("clock-source") - table.data());
    if (std::string(s.name) == "clock" && before[source][0].value != 0x81)
        return " (only the external clock, clock-source ext = 0x81, takes a frequency: set clock-source first)";
    if (std::string(s.name) == "rate" || std::string(s.name) == "range" || std::string(s.name) == "gain")
        return " (see 'mivexctl describe " + std::string(s.name) + "' for the legal values)";
    return "";
}

} // namespace

void Session::Set(const Step &step, StepOutput *out) {
    const Setting &s = *step.setting;
    out->json.Set("name", Json::String(s.name));
    if (!Usable(out) || !CheckChannel(step, out)) return;
    const std::vector<uint32_t> channels = s.perChannel ? Channels(step) : std::vector<uint32_t>{0};
    const Snapshot before = Take();
    if (board_ != nullptr) sim_log_clear(board_);
    std::vector<Value> echoes;
    echoes.reserve(channels.size());
    for (uint32_t ch : channels) echoes.push_back(s.set(*service_, ch, step.value));
    StepOutput accesses; // the set's own accesses, shown after its lines; the read-backs are not part of it
    Trace(&accesses);
    Json results = Json::Array();
    for (size_t i = 0; i < channels.size(); ++i) {
        const uint32_t ch = channels[i];
        const Value &echo = echoes[i];
        Json j = ValueJson(echo);
        j.Set("requested", Json::Number(step.value));
        if (s.perChannel) j.Set("channel", Json::Number(ch));
        if (!echo.ok()) {
            out->lines.push_back(Where(s, ch) + ": requested " + FormatValue(s.unit, step.value) + ", " +
                                 echo.status.text());
            out->exit = kExitDriver;
            results.Push(std::move(j));
            continue;
        }
        const Value back = s.get(*service_, ch);
        j.Set("answered", Json::Number(echo.value));
        j.Set("achieved", back.ok() ? Json::Number(back.value) : Json());
        out->lines.push_back(Where(s, ch) + ": requested " + FormatValue(s.unit, step.value) + ", achieved " +
                             Cell(s, back));
        results.Push(std::move(j));
        if (!back.ok()) {
            Warn(out, Where(s, ch) + " cannot be read back: " + back.status.text());
            continue;
        }
        if (!Same(s, step.value, back.value)) {
            Json d = Json::Object();
            d.Set("kind", Json::String("changed"));
            d.Set("name", Json::String(s.name));
            if (s.perChannel) d.Set("channel", Json::Number(ch));
            d.Set("requested", Json::Number(step.value));
            d.Set("achieved", Json::Number(back.value));
            std::string text = Where(s, ch) + ": the board holds " + FormatValue(s.unit, back.value) + ", not the " +
                               FormatValue(s.unit, step.value) + " asked";
            if (!Same(s, echo.value, back.value))
                text += " (the driver answered " + FormatValue(s.unit, echo.value) + ")";
            Warn(out, text + Why(s, before), std::move(d));
        }
    }
    out->json.Set("results", std::move(results));
    if (!s.symbols.empty() && std::string(s.name) == "clock-source" &&
        std::none_of(s.symbols.begin(), s.symbols.end(), [&](const Symbol &y) { return y.value == step.value; }))
        Warn(out, FormatValue(s.unit, step.value) +
                      " is not a clock source of this board (none 0x0, gen0 0x1, gen1 0x2, ext 0x81): no clock");
    SideEffects(s, channels, before, Take(), out);
    out->lines.insert(out->lines.end(), accesses.lines.begin(), accesses.lines.end());
    if (traced_) out->json.Set("trace", std::move(accesses.json.Member("trace", Json::Array())));
}

void Session::Get(const Step &step, StepOutput *out) {
    const Setting &s = *step.setting;
    out->json.Set("name", Json::String(s.name));
    if (!Usable(out) || !CheckChannel(step, out)) return;
    Json results = Json::Array();
    const std::vector<uint32_t> channels = s.perChannel ? Channels(step) : std::vector<uint32_t>{0};
    for (uint32_t ch : channels) {
        const Value v = s.get(*service_, ch);
        Json j = ValueJson(v);
        out->lines.push_back(Where(s, ch) + ": " + Cell(s, v));
        if (s.perChannel) j.Set("channel", Json::Number(ch));
        results.Push(std::move(j));
        if (!v.ok()) out->exit = kExitDriver;
    }
    out->json.Set("results", std::move(results));
}

void Session::Pages(const Step &, StepOutput *out) {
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
    if (!r.ok()) {
        const std::string folder = libraryPath_.substr(0, libraryPath_.find_last_of("/\\") + 1);
        out->error = "the property-page library '" + pagesLibrary_ + "' (" + PageLibraryFiles(pagesLibrary_) +
                     ") did not load from " + (folder.empty() ? std::string("the driver's folder") : folder) +
                     " or the system's library path, or has no INFO_InitPages";
        out->json.Set("error", Json::String(out->error));
        out->exit = kExitDriver;
    }
}

void Session::Version(const Step &, StepOutput *out) {
    out->lines.push_back(std::string("mivexctl ") + MIVEX_TOOL_VERSION);
    out->json.Set("tool", Json::String(MIVEX_TOOL_VERSION));
    out->lines.push_back("driver library: " + libraryPath_);
    out->json.Set("library", Json::String(libraryPath_));
    const Result<mivex::client::Identity> id = module_.Info();
    if (!id.ok()) {
        out->lines.push_back("driver version: unknown (" + (failure_.empty() ? id.status.text() : failure_) + ")");
        return;
    }
    out->lines.push_back("driver version: " + Hex(id.value.version0) + " " + Hex(id.value.version1));
    out->json.Set("version0", Json::Number(id.value.version0));
    out->json.Set("version1", Json::Number(id.value.version1));
}

void Session::Help(const Step &, StepOutput *out) {
    const std::string text = UsageText();
    out->json.Set("usage", Json::String(text));
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        out->lines.push_back(text.substr(start, end - start));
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

void Session::Names(const Step &, StepOutput *out) {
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
