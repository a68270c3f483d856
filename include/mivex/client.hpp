// A small C++17 client of the WYNMivex driver over its C contract alone: loads the driver
// library, creates and attaches the submodule, binds and captures its ADC service, and offers
// one typed call per ADC command group. Every call returns a Status (or a Result carrying the
// value that took effect and the status); nothing throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mivex/abi.h"
#include "mivex/loader.hpp"

namespace mivex::client {

// A driver status with its name. Codes with both top bits set are errors; 0 and the
// informational codes (0x0003..., 0x4000...) are not.
struct Status {
    static constexpr uint32_t kErrorSeverity = 0xC0000000u;
    uint32_t code = STATUS_OK;

    bool ok() const { return (code & kErrorSeverity) != kErrorSeverity; }
    const char *name() const { return mivex_status_name(code); }
    std::string text() const {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
        return std::string(name()) + " (" + hex + ")";
    }
};

template <typename T>
struct Result {
    T value{};
    Status status;
    bool ok() const { return status.ok(); }
};

// The driver library, loaded by path and unloaded when this goes out of scope.
class Library {
public:
    // Loads the library at path and looks up the four exports; error names what is missing.
    bool Open(const std::string &path, std::string *error) {
        Close();
        if (!library_.LoadFile(path, error)) return false;
        initData_ = reinterpret_cast<SIDE_INITDATA_FN>(library_.Symbol("SIDE_initData"));
        initAuto_ = reinterpret_cast<SIDE_INITAUTO_FN>(library_.Symbol("SIDE_initAuto"));
        entry_ = reinterpret_cast<SIDE_ENTRY_FN>(library_.Symbol("SIDE_entry"));
        propDlg_ = reinterpret_cast<MIVEX_PROPDLG>(library_.Symbol("SIDE_propDlg"));
        const char *missing = initData_ == nullptr   ? "SIDE_initData"
                              : initAuto_ == nullptr ? "SIDE_initAuto"
                              : entry_ == nullptr    ? "SIDE_entry"
                              : propDlg_ == nullptr  ? "SIDE_propDlg"
                                                     : nullptr;
        if (missing != nullptr) {
            if (error != nullptr) *error = path + " does not export " + missing;
            Close();
            return false;
        }
        folder_ = FolderOf(library_.FileOf(reinterpret_cast<const void *>(entry_)));
        return true;
    }

    bool loaded() const { return library_.loaded(); }
    SIDE_INITDATA_FN initData() const { return initData_; }
    SIDE_INITAUTO_FN initAuto() const { return initAuto_; }
    SIDE_ENTRY_FN entry() const { return entry_; }
    MIVEX_PROPDLG propDlg() const { return propDlg_; }
    // The absolute folder the library was loaded from, with its trailing separator.
    const std::string &folder() const { return folder_; }

private:
    void Close() {
        library_.Close();
        initData_ = nullptr;
        initAuto_ = nullptr;
        entry_ = nullptr;
        propDlg_ = nullptr;
        folder_.clear();
    }

    DynamicLibrary library_;
    SIDE_INITDATA_FN initData_ = nullptr;
    SIDE_INITAUTO_FN initAuto_ = nullptr;
    SIDE_ENTRY_FN entry_ = nullptr;
    MIVEX_PROPDLG propDlg_ = nullptr;
    std::string folder_;
};

// One key/value entry of the host's parameter list.
struct Param {
    std::string key;
    std::string value;
};

struct Identity {
    uint32_t type = 0;
    std::string model;
    uint32_t version0 = 0;
    uint32_t version1 = 0;
};

struct Creation {
    int32_t result = 0;   // the init export's result: the submodule type, or a negative status
    std::string identity; // identity text; only SIDE_initAuto reports one
};

// The submodule object: created from a parameter list and ID data, or automatically; deleted
// with side command 1 when this goes out of scope. The library must outlive it.
class Submodule {
public:
    Submodule() = default;
    Submodule(const Submodule &) = delete;
    Submodule &operator=(const Submodule &) = delete;
    Submodule(Submodule &&o) noexcept { *this = std::move(o); }
    Submodule &operator=(Submodule &&o) noexcept {
        if (this != &o) {
            Destroy();
            entry_ = std::exchange(o.entry_, nullptr);
            object_ = std::exchange(o.object_, nullptr);
        }
        return *this;
    }
    ~Submodule() { Destroy(); }

    // SIDE_initAuto with ID data (or none).
    Result<Creation> CreateAuto(const Library &lib, const std::vector<uint8_t> &idData) {
        Destroy();
        Result<Creation> r;
        char text[256] = {};
        void *object = nullptr;
        const MIVEX_STATUS s = lib.initAuto()(&object, idData.empty() ? nullptr : idData.data(), text, 0);
        Adopt(lib, object, s, &r);
        r.value.identity = text;
        return r;
    }

    // SIDE_initData with ID data (or none) and a parameter list; a key of 32 characters or
    // more, or a value of 260 or more, is refused with STATUS_BAD_ARG before the call.
    Result<Creation> CreateFromParams(const Library &lib, const std::vector<uint8_t> &idData,
                                      const std::vector<Param> &params) {
        Destroy();
        Result<Creation> r;
        std::vector<SIDE_PARAM> list(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            if (params[i].key.size() >= sizeof list[i].key || params[i].value.size() >= sizeof list[i].value) {
                r.status.code = STATUS_BAD_ARG;
                return r;
            }
            std::memcpy(list[i].key, params[i].key.c_str(), params[i].key.size() + 1);
            std::memcpy(list[i].value, params[i].value.c_str(), params[i].value.size() + 1);
        }
        void *object = nullptr;
        const MIVEX_STATUS s = lib.initData()(&object, idData.empty() ? nullptr : idData.data(),
                                              list.empty() ? nullptr : list.data(), static_cast<int32_t>(list.size()));
        Adopt(lib, object, s, &r);
        return r;
    }

    bool created() const { return object_ != nullptr; }
    void *object() const { return object_; }

    Status Side(int32_t cmd, void *args) const {
        if (object_ == nullptr) return Status{STATUS_BAD_ARG};
        return Status{entry_(object_, nullptr, cmd, args)};
    }

    // Side command 0: hands over the base-module object, its entry function and its name.
    Status Attach(void *base, MIVEX_BASE_ENTRY baseEntry, const std::string &baseName) const {
        SIDE_ATTACH a{};
        a.base = base;
        a.entry = baseEntry;
        std::snprintf(a.baseName, sizeof a.baseName, "%s", baseName.c_str());
        return Side(SIDECMD_ATTACH, &a);
    }

    Result<Identity> Info() const {
        Result<Identity> r;
        SIDE_INFO info{};
        info.size = sizeof info;
        SIDE_INFO_ARGS args{&info};
        r.status = Side(SIDECMD_GET_INFO, &args);
        if (r.ok()) {
            r.value.type = info.type;
            r.value.model.assign(info.model, strnlen(info.model, sizeof info.model));
            r.value.version0 = info.version0;
            r.value.version1 = info.version1;
        }
        return r;
    }

    Result<std::vector<SIDE_SRVENTRY>> Services() const {
        Result<std::vector<SIDE_SRVENTRY>> r;
        uint32_t capacity = 4;
        for (;;) {
            std::vector<SIDE_SRVENTRY> entries(capacity);
            SIDE_SRVLIST list{capacity, 0, entries.data()};
            r.status = Side(SIDECMD_GET_SERVICES, &list);
            if (r.status.code == STATUS_BUF_TOO_SMALL && list.count > capacity) {
                capacity = list.count;
                continue;
            }
            if (r.ok()) {
                entries.resize(list.count < capacity ? list.count : capacity);
                r.value = std::move(entries);
            }
            return r;
        }
    }

    // Side command 14 with the names and numbers the host gives the services.
    Status Bind(std::vector<SIDE_SRVENTRY> entries) const {
        SIDE_SRVLIST list{static_cast<uint32_t>(entries.size()), 0, entries.empty() ? nullptr : entries.data()};
        return Side(SIDECMD_SET_SERVICES, &list);
    }

    Status HasCommand(uint32_t number, uint32_t code) const {
        SIDE_HASCMD h{number, 0, code};
        return Side(SIDECMD_HAS_SERVICE_CMD, &h);
    }

    // Side command 11: one service command; the handle packs the number and capture mode.
    Status Command(uint32_t handle, uint32_t code, void *arg) const {
        SIDE_CTRL c{handle, 0, code, arg};
        return Side(SIDECMD_SERVICE_CTRL, &c);
    }

private:
    template <typename R>
    void Adopt(const Library &lib, void *object, MIVEX_STATUS s, R *r) {
        r->value.result = static_cast<int32_t>(s);
        if (static_cast<int32_t>(s) < 0) {
            r->status.code = s;
            return;
        }
        entry_ = lib.entry();
        object_ = object;
    }
    void Destroy() {
        if (object_ != nullptr) entry_(object_, nullptr, SIDECMD_DELETE, nullptr);
        object_ = nullptr;
    }

    SIDE_ENTRY_FN entry_ = nullptr;
    void *object_ = nullptr;
};

struct CaptureInfo {
    uint32_t captured = 0;
    uint32_t attributes = 0;
};

struct ClockMode {
    uint32_t source = 0;
    double value = 0.0; // Hz
};

// The counters of the ADC commands 0xA14 to 0xA19.
enum class Counter : uint32_t { StartDelay = 0, Acquired = 1, Skip = 2 };

// The ADC service of a bound submodule, addressed by its number and the caller's capture mode.
class AdcService {
public:
    AdcService(const Submodule &module, uint32_t number, uint32_t captureMode = 0)
        : module_(&module), handle_(MIVEX_HANDLE(number, captureMode)) {}

    Status Raw(uint32_t code, void *arg) const { return module_->Command(handle_, code, arg); }

    Result<CaptureInfo> Capture() const {
        uint32_t words[2] = {0, 0};
        Result<CaptureInfo> r;
        r.status = Raw(SRVCMD_CAPTURE, words);
        r.value = CaptureInfo{words[0], words[1]};
        return r;
    }
    Status Free() const {
        uint32_t words[3] = {0, 0, 0};
        return Raw(SRVCMD_FREE, words);
    }
    Result<AdcConfig> Config() const { return Record<AdcConfig>(ADC_GET_CONFIG, AdcConfig{}); }

    // Word commands: the set is followed by its get, so the result is what the board holds.
    Result<uint32_t> SetChanMask(uint32_t mask) const { return SetWord(ADC_SET_CHANMASK, mask); }
    Result<uint32_t> ChanMask() const { return Word(ADC_GET_CHANMASK); }
    Result<uint32_t> SetMaster(uint32_t mode) const { return SetWord(ADC_SET_MASTER, mode); }
    Result<uint32_t> Master() const { return Word(ADC_GET_MASTER); }
    Result<uint32_t> SetFormat(uint32_t format) const { return SetWord(ADC_SET_FORMAT, format); }
    Result<uint32_t> Format() const { return Word(ADC_GET_FORMAT); }
    Result<uint32_t> SetClkInv(uint32_t inverted) const { return SetWord(ADC_SET_CLKINV, inverted); }
    Result<uint32_t> ClkInv() const { return Word(ADC_GET_CLKINV); }
    Result<uint32_t> SetStartClkSl(uint32_t value) const { return SetWord(ADC_SET_STARTCLKSL, value); }
    Result<uint32_t> StartClkSl() const { return Word(ADC_GET_STARTCLKSL); }
    Result<uint32_t> SetTitleData(uint32_t value) const { return SetWord(ADC_SET_TITLEDATA, value); }
    Result<uint32_t> TitleData() const { return Word(ADC_GET_TITLEDATA); }
    Result<uint32_t> SetCtrlFlag(uint32_t value) const { return SetWord(ADC_SET_CTRLFLAG, value); }
    Result<uint32_t> CtrlFlag() const { return Word(ADC_GET_CTRLFLAG); }

    Result<double> SetRate(double hz) const { return Real(ADC_SET_RATE, hz); }
    Result<double> Rate() const { return Real(ADC_GET_RATE, 0.0); }

    Result<ClockMode> SetClock(uint32_t source, double hz) const {
        return Clock(ADC_SET_CLKMODE, ClockMode{source, hz});
    }
    Result<ClockMode> Clock() const { return Clock(ADC_GET_CLKMODE, ClockMode{}); }

    Result<double> SetInputRange(uint32_t ch, double volts) const { return Chan(ADC_SET_INPRANGE, ch, volts); }
    Result<double> InputRange(uint32_t ch) const { return Chan(ADC_GET_INPRANGE, ch, 0.0); }
    // dB on the amplifier and attenuator inputs; on fixed-range inputs a plain ratio.
    Result<double> SetGainDb(uint32_t ch, double db) const { return Chan(ADC_SET_GAIN, ch, db); }
    Result<double> GainDb(uint32_t ch) const { return Chan(ADC_GET_GAIN, ch, 0.0); }
    Result<double> SetBias(uint32_t ch, double volts) const { return Chan(ADC_SET_BIAS, ch, volts); }
    Result<double> Bias(uint32_t ch) const { return Chan(ADC_GET_BIAS, ch, 0.0); }
    Result<double> SetGainTuning(uint32_t ch, double value) const { return Chan(ADC_SET_GAINTUNING, ch, value); }
    Result<double> GainTuning(uint32_t ch) const { return Chan(ADC_GET_GAINTUNING, ch, 0.0); }
    Result<uint32_t> SetInpResist(uint32_t ch, uint32_t on) const { return ChanWord(ADC_SET_INPRESIST, ch, on); }
    Result<uint32_t> InpResist(uint32_t ch) const { return ChanWord(ADC_GET_INPRESIST, ch, 0); }
    Result<uint32_t> SetDcCoupling(uint32_t ch, uint32_t on) const { return ChanWord(ADC_SET_DCCOUPLING, ch, on); }
    Result<uint32_t> DcCoupling(uint32_t ch) const { return ChanWord(ADC_GET_DCCOUPLING, ch, 0); }

    Result<MivexStartMode> SetStartMode(const MivexStartMode &mode) const { return Record(ADC_SET_STARTMODE, mode); }
    Result<MivexStartMode> StartMode() const { return Record(ADC_GET_STARTMODE, MivexStartMode{}); }
    Result<AdcPretrigMode> SetPretrigger(const AdcPretrigMode &mode) const { return Record(ADC_SET_PRETRIGMODE, mode); }
    Result<AdcPretrigMode> Pretrigger() const { return Record(ADC_GET_PRETRIGMODE, AdcPretrigMode{}); }
    Result<AdcTitleMode> SetTitleMode(const AdcTitleMode &mode) const { return Record(ADC_SET_TITLEMODE, mode); }
    Result<AdcTitleMode> TitleMode() const { return Record(ADC_GET_TITLEMODE, AdcTitleMode{}); }
    Result<AdcCounter> SetCounter(Counter which, const AdcCounter &c) const {
        static constexpr uint32_t codes[] = {ADC_SET_DELAYCNT, ADC_SET_ACQCNT, ADC_SET_SKIPCNT};
        return Record(codes[static_cast<uint32_t>(which)], c);
    }
    Result<AdcCounter> CounterValue(Counter which) const {
        static constexpr uint32_t codes[] = {ADC_GET_DELAYCNT, ADC_GET_ACQCNT, ADC_GET_SKIPCNT};
        return Record(codes[static_cast<uint32_t>(which)], AdcCounter{});
    }
    Result<AdcAllParams> SetAllParams(const AdcAllParams &all) const { return Record(ADC_SET_ALLPARAMS, all); }

    Status LoadSettings(const std::string &path, const std::string &section) const {
        return Settings(ADC_READ_SETTINGS, path, section);
    }
    Status SaveSettings(const std::string &path, const std::string &section) const {
        return Settings(ADC_WRITE_SETTINGS, path, section);
    }
    Result<PropPagesArgs> Pages() const { return Record(ADC_INIT_PAGES, PropPagesArgs{}); }

private:
    template <typename T>
    Result<T> Record(uint32_t code, T record) const {
        Result<T> r;
        r.status = Raw(code, &record);
        r.value = record;
        return r;
    }
    Result<uint32_t> Word(uint32_t code) const { return Record<uint32_t>(code, 0u); }
    // Set, then read back with the paired get (the odd code after the even set code).
    Result<uint32_t> SetWord(uint32_t code, uint32_t value) const {
        Result<uint32_t> r = Record(code, value);
        if (!r.ok()) return r;
        Result<uint32_t> back = Word(code + 1u);
        if (back.ok()) r.value = back.value;
        return r;
    }
    Result<double> Real(uint32_t code, double value) const { return Record(code, value); }
    Result<double> Chan(uint32_t code, uint32_t ch, double value) const {
        AdcChanValue v{value, ch};
        Result<AdcChanValue> r = Record(code, v);
        return Result<double>{r.value.value, r.status};
    }
    Result<uint32_t> ChanWord(uint32_t code, uint32_t ch, uint32_t value) const {
        Result<double> r = Chan(code, ch, static_cast<double>(value));
        return Result<uint32_t>{static_cast<uint32_t>(r.value), r.status};
    }
    Result<ClockMode> Clock(uint32_t code, ClockMode mode) const {
        AdcClkMode m{mode.source, mode.value};
        Result<AdcClkMode> r = Record(code, m);
        return Result<ClockMode>{ClockMode{r.value.source, r.value.value}, r.status};
    }
    // A relative path is made absolute here: the Windows profile functions would put it in the
    // Windows folder.
    Status Settings(uint32_t code, const std::string &given, const std::string &section) const {
        SettingsFileArgs args{};
        const std::string path = AbsolutePath(given);
        if (path.size() >= sizeof args.path || section.size() >= sizeof args.section) return Status{STATUS_BAD_ARG};
        std::memcpy(args.path, path.c_str(), path.size() + 1);
        std::memcpy(args.section, section.c_str(), section.size() + 1);
        return Raw(code, &args);
    }

    const Submodule *module_;
    uint32_t handle_;
};

} // namespace mivex::client

namespace mivex {

// Where the driver library is looked for when OpenOptions names none: the program's own folder
// (the Windows convention, and the build tree), then MIVEX_DRIVER_DIR when the program was
// built with it (the CMake package sets it to the installed driver's folder; a relative one is
// taken from the program's folder).
inline std::string DefaultDriverPath() {
    std::string own = client::ProgramFolder() + client::DriverFileName();
#if defined(MIVEX_DRIVER_DIR)
    if (client::FileExists(own)) return own;
    std::string dir = MIVEX_DRIVER_DIR;
    if (!client::IsAbsolutePath(dir)) dir = client::ProgramFolder() + dir;
    if (!dir.empty() && !client::IsSeparator(dir.back())) dir += client::kPathSeparator;
    return dir + client::DriverFileName();
#else
    return own;
#endif
}

struct OpenOptions {
    std::string driver;                           // the driver library's path; empty: DefaultDriverPath()
    std::string base = client::kSimulatorLibrary; // base-module library: a bare name or an absolute path
    std::string baseOptions;                      // the base-module library's own option text
    std::string baseName;                         // name for side command 0; empty: the base module's
    std::vector<uint8_t> idData;                  // ID data, or none
    std::vector<client::Param> params;            // a parameter list: created by SIDE_initData
    uint32_t captureMode = 0;

    // base and baseOptions from a "LIB[:OPTIONS]" argument.
    void SetBase(const std::string &spec) {
        client::BaseSpec parsed = client::ParseBaseSpec(spec);
        base = std::move(parsed.library);
        baseOptions = std::move(parsed.options);
    }
};

// One step of the opening ceremony and what it answered.
struct OpenStep {
    std::string what; // e.g. "attach (side command 0)"
    client::Status status;
    bool ok = false;     // the status is no error and the step did what it is for
    std::string message; // why it failed, in words, when the status alone does not say; else empty
};

// A captured ADC service on a base module, with everything it rests on. The members are torn
// down in the right order: the submodule is deleted, the base module closed, then the
// libraries unloaded.
class Device {
public:
    // Whether every step succeeded and the service is captured.
    bool ok() const { return ok_; }
    const std::vector<OpenStep> &steps() const { return steps_; }
    // The failed step and why, in one line; empty when ok().
    std::string error() const {
        for (const OpenStep &s : steps_) {
            if (s.ok) continue;
            return s.what + ": " + (s.message.empty() ? s.status.text() : s.message);
        }
        return std::string();
    }

    // The ADC service; every call on it answers STATUS_BAD_ARG when opening failed.
    client::AdcService adc() const { return client::AdcService(submodule_, kAdcNumber, captureMode_); }
    const client::Submodule &submodule() const { return submodule_; }
    const client::Library &driver() const { return driver_; }
    const client::BaseModule &base() const { return base_; }
    const client::Creation &creation() const { return creation_; }
    const std::vector<SIDE_SRVENTRY> &services() const { return services_; }
    const client::CaptureInfo &capture() const { return capture_; }

private:
    friend Device Open(const OpenOptions &options);

    // Open numbers the services from 0 in list order and captures the first.
    static constexpr uint32_t kAdcNumber = 0;

    bool Step(const std::string &what, client::Status status, const std::string &message = std::string(),
              bool done = true) {
        const bool ok = status.ok() && done;
        steps_.push_back(OpenStep{what, status, ok, ok ? std::string() : message});
        return ok;
    }

    client::Library driver_;
    client::BaseModule base_;
    client::Submodule submodule_;
    client::Creation creation_;
    std::vector<SIDE_SRVENTRY> services_;
    client::CaptureInfo capture_;
    uint32_t captureMode_ = 0;
    std::vector<OpenStep> steps_;
    bool ok_ = false;
};

// The host's ceremony in one call: load the driver, open the base module, create the submodule
// (SIDE_initData with a parameter list, else SIDE_initAuto), attach it, list its services,
// number them in list order, bind them and capture the first one. It stops at the first step
// that fails; each step's status is kept.
inline Device Open(const OpenOptions &options) {
    Device d;
    d.captureMode_ = options.captureMode;
    const std::string driverPath = options.driver.empty() ? DefaultDriverPath() : options.driver;
    std::string error;
    const bool loaded = d.driver_.Open(driverPath, &error);
    if (!d.Step("load driver " + driverPath, client::Status{loaded ? STATUS_OK : STATUS_FAILED}, error)) return d;

    const MIVEX_STATUS opened = d.base_.Open(options.base, options.baseOptions, d.driver_.folder(), &error);
    if (!d.Step("open base module " + options.base, client::Status{opened}, error)) return d;

    const bool fromParams = !options.params.empty();
    client::Result<client::Creation> made =
        fromParams ? d.submodule_.CreateFromParams(d.driver_, options.idData, options.params)
                   : d.submodule_.CreateAuto(d.driver_, options.idData);
    d.creation_ = made.value;
    const std::string createdBy = fromParams ? "create (SIDE_initData)" : "create (SIDE_initAuto)";
    if (!d.Step(createdBy, made.status)) return d;

    const std::string name = options.baseName.empty() ? d.base_.name() : options.baseName;
    if (!d.Step("attach (side command 0)", d.submodule_.Attach(d.base_.object(), d.base_.entry(), name))) return d;

    client::Result<std::vector<SIDE_SRVENTRY>> list = d.submodule_.Services();
    if (!d.Step("list services (side command 15)", list.status)) return d;
    d.services_ = list.value;
    for (size_t i = 0; i < d.services_.size(); ++i) d.services_[i].number = static_cast<uint32_t>(i);
    if (!d.Step("bind (side command 14)", d.submodule_.Bind(d.services_))) return d;
    if (!d.Step("find the ADC service", client::Status{}, "the submodule has no service", !d.services_.empty()))
        return d;

    const client::Result<client::CaptureInfo> captured = d.adc().Capture();
    d.capture_ = captured.value;
    d.ok_ = d.Step("capture (service command 1)", captured.status,
                   "not captured: the base module has no main or no ADC register block", captured.value.captured != 0);
    return d;
}

} // namespace mivex
