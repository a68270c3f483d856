// The setup stages of a session: the driver loaded, the base module opened, the submodule
// created, attached, bound and captured. A stage that fails keeps its reason for the steps.
#include "description_files.h"
#include "session.h"

namespace mivexctl {
namespace {

// The simulator's options for the board the tool's own options describe.
std::string SimulatorOptions(const Options &o) {
    const auto block = [](int index) { return index < 0 ? std::string("none") : std::to_string(index); };
    std::string text =
        "serial=" + std::to_string(o.serial) + ",main-block=" + block(o.mainBlock) + ",adc-block=" + block(o.adcBlock);
    if (o.fifoWidth) text += ",fifo-width=" + std::to_string(*o.fifoWidth);
    if (o.fifoDepth) text += ",fifo-depth=" + std::to_string(*o.fifoDepth);
    if (!o.shared.empty()) text += ",shared=" + o.shared;
    return text;
}

// The twin's serial number: the high byte its own, the rest the process id, so that no other
// process's submodule shares the driver's named objects with it.
constexpr uint32_t kTwinSerial = 0x7E000000u;
constexpr uint32_t kTwinFifoWidth = 32; // bits

// Reads a description file (ID data, parameter list) and parses it into *into.
template <typename T>
bool ReadSetupFile(const std::string &path, bool (*parse)(const std::string &, T *, std::string *), T *into,
                   std::string *failure) {
    std::string text, error;
    if (!ReadFile(path, &text, &error)) {
        *failure = "cannot read " + error;
        return false;
    }
    if (parse(text, into, &error)) return true;
    *failure = path + ": " + error;
    return false;
}

} // namespace

bool Session::ReadSetupFiles(const Options &options) {
    if (!options.idDataFile.empty() && !ReadSetupFile(options.idDataFile, ParseIdData, &idData_, &setup_.failure))
        return false;
    if (options.subtype) params_.push_back({"subtype", std::to_string(*options.subtype)});
    if (!options.paramsFile.empty() && !ReadSetupFile(options.paramsFile, ParseParams, &params_, &setup_.failure))
        return false;
    fromParams_ = !params_.empty() || !options.paramsFile.empty();
    constexpr uint32_t kInputKindBits = 0xF;
    for (const mivex::client::Param &p : params_) {
        uint32_t v = 0;
        if (EqualNoCase(p.key, "subtype") && ParseWord(p.value, &v)) inputKind_ = v & kInputKindBits;
        if (EqualNoCase(p.key, "dlgtype") && !p.value.empty()) pagesLibrary_ = p.value;
    }
    return true;
}

bool Session::OpenBase(const Options &options, BaseHandle *handle) {
    const mivex::client::BaseSpec spec =
        options.base.empty() ? mivex::client::BaseSpec{mivex::client::kSimulatorLibrary, SimulatorOptions(options)}
                             : mivex::client::ParseBaseSpec(options.base);
    const std::string given = options.base.empty() ? spec.library : options.base;
    std::string error;
    setup_.base = Status{base_.Open(spec.library, spec.options, library_.folder(), &error)};
    setup_.baseLibrary = spec.library;
    if (!setup_.base->ok() || !base_.opened()) {
        setup_.failure = "base module " + given + ": " + error;
        return false;
    }
    traced_.Record(options.trace);
    *handle = BaseHandle{base_.object(), traced_.Wrap(base_.object(), base_.entry())};
    baseName_ = options.baseName.empty() ? base_.name() : options.baseName;
    return true;
}

bool Session::Create() {
    const std::string createdBy = fromParams_ ? "SIDE_initData" : "SIDE_initAuto";
    Result<mivex::client::Creation> made =
        fromParams_ ? module_.CreateFromParams(library_, idData_, params_) : module_.CreateAuto(library_, idData_);
    creation_ = made.value;
    setup_.create = CreateStage{made.status, createdBy, made.value.result};
    if (!made.ok()) {
        Fail(createdBy, made.status);
        return false;
    }
    if (!module_.created()) {
        Fail(createdBy + " (no object)", made.status);
        return false;
    }
    return true;
}

bool Session::AttachAndBind(const BaseHandle &handle) {
    traced_.Clear();
    setup_.attach = module_.Attach(handle.object, handle.entry, baseName_);
    if (!setup_.attach->ok()) {
        Fail("attach (side command 0)", *setup_.attach);
        return false;
    }
    Result<std::vector<SIDE_SRVENTRY>> list = module_.Services();
    if (!list.ok()) {
        Fail("service list (side command 15)", list.status);
        return false;
    }
    services_ = list.value;
    for (size_t i = 0; i < services_.size(); ++i) services_[i].number = static_cast<uint32_t>(i);
    setup_.bind = module_.Bind(services_);
    if (!setup_.bind->ok()) {
        Fail("bind (side command 14)", *setup_.bind);
        return false;
    }
    if (services_.empty()) {
        setup_.failure = "the submodule has no ADC service";
        return false;
    }
    return true;
}

void Session::Capture(const Options &options) {
    service_.emplace(module_, services_[0].number, options.captureMode);
    traced_.Record(true); // the driver resets the ADC on the first capture of a shared block: see whether it did
    const Result<mivex::client::CaptureInfo> captured = service_->Capture();
    traced_.Record(options_.trace);
    setup_.capture = CaptureStage{captured.status, captured.value};
    for (const DecodedAccess &a : traced_.Decoded())
        setup_.resetAdc = setup_.resetAdc || (a.command == "write" && a.block.rfind("adc[", 0) == 0 &&
                                              a.reg == mivex::adc_reg::kReset.reg &&
                                              mivex::FieldGet(mivex::adc_reg::kReset, a.value) != 0);
    const Result<AdcConfig> config = service_->Config();
    if (config.ok() && config.value.adcCount > 0) channels_ = config.value.adcCount;
    if (options_.trace) setup_.trace = Log();
    // The capture finds the blocks by their IDs; without them every command is refused.
    if (!captured.ok()) {
        Fail("capture (service command 1)", captured.status);
        service_.reset();
    } else if (options.adcBlock < 0 || options.mainBlock < 0 || captured.value.captured == 0) {
        setup_.failure = std::string("the base module has no ") +
                         (options.adcBlock < 0    ? "ADC block (ID 0x5D)"
                          : options.mainBlock < 0 ? "main block (ID 1)"
                                                  : "usable ADC block") +
                         ": the capture found nothing to drive";
        service_.reset();
    }
}

bool Session::LoadDriver(const std::string &path) {
    libraryPath_ = path;
    setup_.library = libraryPath_;
    std::string error;
    if (library_.Open(libraryPath_, &error)) return true;
    setup_.failure = error;
    return false;
}

void Session::Build() {
    BaseHandle handle;
    if (OpenBase(options_, &handle) && Create() && AttachAndBind(handle)) Capture(options_);
}

void Session::Open(const Options &options) {
    options_ = options;
    if (LoadDriver(options.library.empty() ? mivex::DefaultDriverPath() : options.library) && ReadSetupFiles(options))
        Build();
}

void Session::OpenTwin(const Session &board) {
    options_.serial = kTwinSerial | (ProcessId() & 0x00FFFFFFu);
    options_.captureMode = board.options_.captureMode;
    // The same FIFO in bytes, which is what the driver's counts depend on.
    const Result<AdcConfig> config = board.service_ ? board.service_->Config() : Result<AdcConfig>{};
    if (config.ok() && config.value.fifoSize >= kTwinFifoWidth / 8) {
        options_.fifoWidth = kTwinFifoWidth;
        options_.fifoDepth = config.value.fifoSize / (kTwinFifoWidth / 8);
    }
    idData_ = board.idData_;
    params_ = board.params_;
    fromParams_ = board.fromParams_;
    inputKind_ = board.inputKind_;
    if (LoadDriver(board.libraryPath_)) Build();
}

} // namespace mivexctl
