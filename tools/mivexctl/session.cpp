/*
 * Brings up a driver library with a base module or a simulated board under it, and runs steps
 * against the resulting service. Open works through the stages in a fixed order and stops at the
 * first failure, whose text the session keeps; steps that need the service refuse with it. Run
 * dispatches a step to its handler, which fills one result body, and then adds the trace and
 * applies strict mode. Set compares snapshots of all settings taken before and after, so that it
 * can warn about values that the board changed, on the asked setting or elsewhere.
 */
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

constexpr const char *kSimulatorName = "SIMBASE";
constexpr uint32_t kRawWords = 256;  // room for the largest command record
constexpr size_t kRawShownWords = 4; // at least, as many as were given
constexpr const char *kPagesOutVariable = "MIVEX_PAGES_OUT";

// The board holds what was asked: words exactly, reals to the last few digits of a double.
bool Same(const Setting &s, double asked, double held) {
    if (s.integer) return asked == held;
    // The relative term covers rounding: for 0.5 asked and about 0.5 held it allows 5e-10. The
    // small absolute term keeps the test meaningful near zero, where the relative one shrinks to
    // nothing.
    return std::fabs(asked - held) <= 1e-9 * std::max(std::fabs(asked), std::fabs(held)) + 1e-12;
}

bool SameValue(const Value &a, const Value &b) { return a.status.code == b.status.code && a.value == b.value; }

} // namespace

Session::~Session() {
    // Released before the board, because the submodule was attached to the board's base object and
    // must not outlive it. With a base module board_ is null and there is nothing to destroy.
    module_ = mivex::client::Submodule();
    if (board_ != nullptr) sim_destroy(board_);
}

void Session::Fail(const std::string &what, Status status) { setup_.failure = what + " answered " + status.text(); }

bool Session::OpenSimulator(const Options &options) {
    // Stays 1 for a private board. A shared board that existed already keeps the block placement
    // and FIFO size it has, so this session's options do not move blocks under another user of it.
    int created = 1;
    board_ = options.shared.empty() ? sim_create(options.serial)
                                    : sim_open_shared(options.shared.c_str(), options.serial, &created);
    if (board_ == nullptr) {
        setup_.failure = "cannot create the simulated board";
        return false;
    }
    if (created != 0) {
        const auto block = [](int index) { return index < 0 ? SIM_NEVER : static_cast<uint32_t>(index); };
        sim_place_blocks(board_, block(options.mainBlock), block(options.adcBlock),
                         options.fifoWidth.value_or(SIM_FIFO_WIDTH), options.fifoDepth.value_or(SIM_FIFO_DEPTH));
    }
    return true;
}

// Each early return leaves service_ empty and a reason in setup_.failure, while the stages already
// done stay in setup_ for the info step. The driver library comes first, as its folder is passed
// on when the base module is opened.
void Session::Open(const Options &options) {
    options_ = options;
    libraryPath_ = options.library.empty() ? mivex::DefaultDriverPath() : options.library;
    setup_.library = libraryPath_;

    std::string error;
    if (!library_.Open(libraryPath_, &error)) {
        setup_.failure = error;
        return;
    }

    std::vector<uint8_t> idData;
    std::vector<mivex::client::Param> params;
    std::string text;
    if (!options.idDataFile.empty()) {
        if (!ReadFile(options.idDataFile, &text)) {
            setup_.failure = "cannot read " + options.idDataFile;
            return;
        }
        if (!ParseIdData(text, &idData, &error)) {
            setup_.failure = options.idDataFile + ": " + error;
            return;
        }
    }
    if (options.subtype) params.push_back({"subtype", std::to_string(*options.subtype)});
    constexpr uint32_t kInputKindBits = 0xF;
    if (!options.paramsFile.empty()) {
        if (!ReadFile(options.paramsFile, &text)) {
            setup_.failure = "cannot read " + options.paramsFile;
            return;
        }
        if (!ParseParams(text, &params, &error)) {
            setup_.failure = options.paramsFile + ": " + error;
            return;
        }
    }

    void *baseObject = nullptr;
    MIVEX_BASE_ENTRY baseEntry = nullptr;
    if (!options.base.empty()) {
        const mivex::client::BaseSpec spec = mivex::client::ParseBaseSpec(options.base);
        setup_.base = Status{base_.Open(spec.library, spec.options, library_.folder(), &error)};
        setup_.baseLibrary = spec.library;
        if (!setup_.base->ok() || !base_.opened()) {
            setup_.failure = "base module " + options.base + ": " + error;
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

    // Later entries win when a key occurs more than once. Only the low four bits of the subtype
    // count as input kind: 18 gives 2.
    for (const mivex::client::Param &p : params) {
        uint32_t v = 0;
        if (EqualNoCase(p.key, "subtype") && ParseWord(p.value, &v)) inputKind_ = v & kInputKindBits;
        if (EqualNoCase(p.key, "dlgtype") && !p.value.empty()) pagesLibrary_ = p.value;
    }
    // A parameter file that parses but holds no entries still selects creation from parameters,
    // with an empty list.
    const bool fromParams = !params.empty() || !options.paramsFile.empty();
    const std::string createdBy = fromParams ? "SIDE_initData" : "SIDE_initAuto";
    Result<mivex::client::Creation> made =
        fromParams ? module_.CreateFromParams(library_, idData, params) : module_.CreateAuto(library_, idData);
    creation_ = made.value;
    setup_.create = CreateStage{made.status, createdBy, made.value.result};
    if (!made.ok()) return Fail(createdBy, made.status);
    if (!module_.created()) return Fail(createdBy + " (no object)", made.status);

    // The setup trace thus starts at the attach, without accesses made by creation.
    if (board_ != nullptr) sim_log_clear(board_);
    setup_.attach = module_.Attach(baseObject, baseEntry, baseName_);
    if (!setup_.attach->ok()) return Fail("attach (side command 0)", *setup_.attach);

    Result<std::vector<SIDE_SRVENTRY>> list = module_.Services();
    if (!list.ok()) return Fail("service list (side command 15)", list.status);
    services_ = list.value;
    // Renumbers the services by their place in the list before Bind gets them; service_ below is
    // built on the first of them.
    for (size_t i = 0; i < services_.size(); ++i) services_[i].number = static_cast<uint32_t>(i);
    setup_.bind = module_.Bind(services_);
    if (!setup_.bind->ok()) return Fail("bind (side command 14)", *setup_.bind);
    if (services_.empty()) {
        setup_.failure = "the submodule has no ADC service";
        return;
    }

    service_.emplace(module_, services_[0].number, options.captureMode);
    const Result<mivex::client::CaptureInfo> captured = service_->Capture();
    setup_.capture = CaptureStage{captured.status, captured.value};
    const Result<AdcConfig> config = service_->Config();
    if (config.ok() && config.value.adcCount > 0) channels_ = config.value.adcCount;
    // Taken before the checks below, so a capture that fails still shows its accesses.
    if (options_.trace) setup_.trace = Log();
    // The capture finds the blocks by their IDs; without them every command is refused.
    if (!captured.ok()) {
        Fail("capture (service command 1)", captured.status);
        service_.reset();
    } else if (options.adcBlock < 0 || options.mainBlock < 0 || captured.value.captured == 0) {
        // The capture can answer well and still find nothing. The ADC block is tested first, so it
        // is the one named when both are left out. Dropping service_ makes Usable refuse later
        // steps.
        setup_.failure = std::string("the base module has no ") +
                         (options.adcBlock < 0    ? "ADC block (ID 0x5D)"
                          : options.mainBlock < 0 ? "main block (ID 1)"
                                                  : "usable ADC block") +
                         ": the capture found nothing to drive";
        service_.reset();
    }
}

// Must pass before a handler touches service_, which is empty after a failed setup. A handler that
// gets false returns at once, with error and exit status already filled in.
bool Session::Usable(StepResult *out) const {
    if (service_) return true;
    out->error = "no usable submodule: " + setup_.failure;
    out->exit = kExitSetup;
    return false;
}

bool Session::CheckChannel(const Step &step, StepResult *out) const {
    if (!step.channel || *step.channel < channels_) return true;
    out->error = "channel " + std::to_string(*step.channel) + " is out of range: the submodule has " +
                 std::to_string(channels_) + " channel" + (channels_ == 1 ? "" : "s");
    out->exit = kExitUsage;
    return false;
}

std::vector<uint32_t> Session::Channels(const Step &step) const {
    if (step.channel) return {*step.channel};
    std::vector<uint32_t> all;
    for (uint32_t ch = 0; ch < channels_; ++ch) all.push_back(ch);
    return all;
}

// Decodes the simulator's log as it stands. With a base module there is none, and recorded stays
// false to tell that apart from a step that made no access.
TraceLog Session::Log() const {
    TraceLog log;
    if (board_ == nullptr) return log;
    log.recorded = true;
    const uint32_t mainBlock = options_.mainBlock < 0 ? SIM_NEVER : static_cast<uint32_t>(options_.mainBlock);
    const uint32_t adcBlock = options_.adcBlock < 0 ? SIM_NEVER : static_cast<uint32_t>(options_.adcBlock);
    log.count = sim_log_count(board_);
    for (uint32_t i = 0; i < log.count; ++i) {
        const SimAccess *a = sim_log_at(board_, i);
        if (a == nullptr) break; // the log ran full
        log.accesses.push_back(DecodeAccess(*a, mainBlock, adcBlock));
    }
    return log;
}

StepResult Session::Run(const Step &step) {
    StepResult out;
    out.step = step.spec->word;
    if (board_ != nullptr) sim_log_clear(board_);
    if (step.spec->run != nullptr) (this->*(step.spec->run))(step, &out);
    // Set has already stored its own trace, which must not be replaced by one that includes its
    // read-backs.
    if (options_.trace && !out.trace) out.trace = Log();
    // Strict mode raises a warning to an exit status only where the step has none, so a driver
    // error keeps its own.
    if (!out.warnings.empty() && options_.strict && out.exit == kExitOk) out.exit = kExitNotAsAsked;
    return out;
}

void Session::Info(const Step &, StepResult *out) {
    InfoResult &r = out->body.emplace<InfoResult>();
    r.setup = setup_;
    r.setup.trace.reset(); // shown once, before the first step
    r.created = library_.loaded() && module_.created();
    if (!r.created) {
        out->exit = kExitSetup;
        return;
    }
    r.identity = module_.Info();
    r.baseName = baseName_;
    r.baseSerial = BaseSerial();
    r.baseSpec = options_.base;
    r.simulated = board_ != nullptr || setup_.baseLibrary == mivex::client::kSimulatorLibrary;
    r.sharedName = options_.shared;
    r.identityText = creation_.identity;
    if (service_) r.description = service_->Config();
    r.services = services_;
    if (!setup_.failure.empty()) out->exit = kExitSetup;
}

void Session::Show(const Step &, StepResult *out) {
    ShowResult &r = out->body.emplace<ShowResult>();
    if (!Usable(out)) return;
    r.channels = channels_;
    r.values = Take();
}

namespace {

// Range and gain are two views of one setting of a channel: setting one changes the other.
bool Views(const Setting &a, const Setting &b) {
    const std::string x = a.name, y = b.name;
    return (x == "range" && y == "gain") || (x == "gain" && y == "range");
}

} // namespace

// Needs service_. Row i belongs to Settings()[i]; a per-channel setting has channels_ values and a
// board-wide one has 1, so two snapshots of one session can be compared index by index. Failed
// reads are kept with their status.
Snapshot Session::Take() const {
    Snapshot all;
    for (const Setting &s : Settings()) {
        std::vector<Value> values;
        for (uint32_t ch = 0; ch < (s.perChannel ? channels_ : 1); ++ch) values.push_back(s.get(*service_, ch));
        all.push_back(std::move(values));
    }
    return all;
}

// Warns about values that moved without being asked for. Both snapshots must have the same shape,
// since the sizes of before also index after.
void Session::SideEffects(const Setting &changed, const std::vector<uint32_t> &channels, const Snapshot &before,
                          const Snapshot &after, StepResult *out) const {
    const std::vector<Setting> &table = Settings();
    for (size_t i = 0; i < table.size(); ++i) {
        const Setting &s = table[i];
        for (uint32_t ch = 0; ch < before[i].size(); ++ch) {
            // A channel outside the request is reported even for the same setting: when range is
            // set on channel 0 and channel 1 moves too, that is a side effect. For the asked
            // channel, range and gain excuse each other.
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
    // Row numbers come from the distance to the table's start, so FindSetting must return elements
    // of the table itself and these three names must exist.
    const size_t source = static_cast<size_t>(&*FindSetting("start-source") - table.data());
    const size_t level = static_cast<size_t>(&*FindSetting("start-level") - table.data());
    const double watched = before[source][0].value;
    if (watched != 0.0 && watched != 1.0) return;
    const uint32_t ch = static_cast<uint32_t>(watched);
    if (ch >= before[range].size()) return;
    const double was = before[range][ch].value, now = after[range][ch].value;
    // A former range of 0 would divide by zero, and a level of 0 scales to 0 at any range.
    if (was == now || was == 0.0 || after[level][0].value == 0.0) return;
    // The code keeps its fraction of the range, so the voltage scales with it: 0.5 V set at a
    // range of 1 V means 1 V once the range is 2 V.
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

void Session::Set(const Step &step, StepResult *out) {
    const Setting &s = *step.setting;
    SetResult &r = out->body.emplace<SetResult>();
    r.setting = &s;
    r.requested = step.value;
    if (!Usable(out) || !CheckChannel(step, out)) return;
    const std::vector<uint32_t> channels = s.perChannel ? Channels(step) : std::vector<uint32_t>{0};
    // Snapshot, set, log, snapshot: this order matters. The log is cleared after the first
    // snapshot and copied before the second, since the reads of both would otherwise end up in the
    // set's trace.
    const Snapshot before = Take();
    if (board_ != nullptr) sim_log_clear(board_);
    for (uint32_t ch : channels) r.results.push_back(ChannelSet{ch, s.set(*service_, ch, step.value), std::nullopt});
    // The set's own accesses; the read-backs are not part of them.
    if (options_.trace) out->trace = Log();
    const Snapshot after = Take();
    const size_t row = static_cast<size_t>(&s - Settings().data());
    for (ChannelSet &c : r.results) {
        // A failed set leaves back empty and is no warning; the other channels are still checked.
        if (!c.echo.ok()) {
            out->exit = kExitDriver;
            continue;
        }
        c.back = after[row][c.channel];
        const Value &back = *c.back;
        if (!back.ok()) {
            Warn(out, Where(s, c.channel) + " cannot be read back: " + back.status.text());
            continue;
        }
        // Judged by what the board holds and not by the driver's echo, which is mentioned only if
        // it differs from the read-back.
        if (!Same(s, step.value, back.value)) {
            Json d = Json::Object();
            d.Set("kind", Json::String("changed"));
            d.Set("name", Json::String(s.name));
            if (s.perChannel) d.Set("channel", Json::Number(c.channel));
            d.Set("requested", Json::Number(step.value));
            d.Set("achieved", Json::Number(back.value));
            std::string text = Where(s, c.channel) + ": the board holds " + FormatValue(s.unit, back.value) +
                               ", not the " + FormatValue(s.unit, step.value) + " asked";
            if (!Same(s, c.echo.value, back.value))
                text += " (the driver answered " + FormatValue(s.unit, c.echo.value) + ")";
            Warn(out, text + Why(s, before), std::move(d));
        }
    }
    if (!s.symbols.empty() && std::string(s.name) == "clock-source" &&
        std::none_of(s.symbols.begin(), s.symbols.end(), [&](const Symbol &y) { return y.value == step.value; }))
        Warn(out, FormatValue(s.unit, step.value) +
                      " is not a clock source of this board (none 0x0, gen0 0x1, gen1 0x2, ext 0x81): no clock");
    SideEffects(s, channels, before, after, out);
}

void Session::Get(const Step &step, StepResult *out) {
    const Setting &s = *step.setting;
    GetResult &r = out->body.emplace<GetResult>();
    r.setting = &s;
    if (!Usable(out) || !CheckChannel(step, out)) return;
    // A board-wide setting is read once, as channel 0, even if the step names a channel. A failed
    // channel sets the exit status but the rest are read too.
    for (uint32_t ch : s.perChannel ? Channels(step) : std::vector<uint32_t>{0}) {
        r.results.push_back(ChannelValue{ch, s.get(*service_, ch)});
        if (!r.results.back().value.ok()) out->exit = kExitDriver;
    }
}

void Session::Pages(const Step &, StepResult *out) {
    PagesResult &r = out->body.emplace<PagesResult>();
    if (!Usable(out)) return;
    const char *given = std::getenv(kPagesOutVariable);
    // A path given from outside is kept: the file is neither read nor removed here. Otherwise a
    // temporary file carries the sheet back.
    const bool keep = given != nullptr && *given != '\0';
    const std::string sheetPath = keep ? std::string(given) : TempFilePath("mivexctl-pages");
    if (!keep) {
        // An old file of this name would pass for the new sheet if the page library wrote none.
        std::remove(sheetPath.c_str());
        SetEnvironment(kPagesOutVariable, sheetPath.c_str());
    }
    r.pages = service_->Pages();
    if (keep) {
        r.sheetPath = sheetPath;
    } else {
        ReadFile(sheetPath, &r.sheet);
        std::remove(sheetPath.c_str());
        // Empty counts as not given in the test above, so the next pages step uses a temporary
        // file again.
        SetEnvironment(kPagesOutVariable, "");
    }
    // Checked after the cleanup, so a failure leaves neither the temporary file nor its path in
    // the variable behind.
    if (!r.pages->ok()) {
        const std::string folder = mivex::client::FolderOf(libraryPath_);
        out->error = "the property-page library '" + pagesLibrary_ + "' (" + PageLibraryFiles(pagesLibrary_) +
                     ") did not load from " + (folder.empty() ? std::string("the driver's folder") : folder) +
                     " or the system's library path, or has no INFO_InitPages";
        out->exit = kExitDriver;
    }
}

void Session::Version(const Step &, StepResult *out) {
    VersionResult &r = out->body.emplace<VersionResult>();
    r.library = libraryPath_;
    // Asked without the Usable test, as no service is needed for it; a setup failure goes along as
    // text and the exit status stays.
    r.identity = module_.Info();
    r.failure = setup_.failure;
}

void Session::Help(const Step &, StepResult *out) { out->body.emplace<HelpResult>().usage = UsageText(); }

void Session::Raw(const Step &step, StepResult *out) {
    RawResult &r = out->body.emplace<RawResult>();
    r.code = step.code;
    if (!Usable(out)) return;
    std::vector<uint32_t> record(kRawWords, 0);
    std::copy(step.words.begin(), step.words.end(), record.begin());
    r.status = service_->Raw(step.code, record.data());
    // Shows what was given or 4 words, whichever is more: 2 words given show 4, 6 show 6.
    record.resize(std::max<size_t>(step.words.size(), kRawShownWords));
    r.words = std::move(record);
    if (!r.status->ok()) out->exit = kExitDriver;
}

// Makes no driver call, so it works after a failed setup too.
void Session::Names(const Step &, StepResult *out) { out->body.emplace<NamesResult>(); }

} // namespace mivexctl
