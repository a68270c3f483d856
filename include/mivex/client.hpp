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

#if defined(_WIN32)
// The kernel's own STATUS_ names would clash with the driver's.
#ifndef WIN32_NO_STATUS
#define WIN32_NO_STATUS
#define MIVEX_CLIENT_NO_STATUS
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#ifdef MIVEX_CLIENT_NO_STATUS
#undef WIN32_NO_STATUS
#undef MIVEX_CLIENT_NO_STATUS
#endif
#else
#include <dlfcn.h>
#endif

#include "mivex/abi.h"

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
    Library() = default;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    Library(Library &&o) noexcept { *this = std::move(o); }
    Library &operator=(Library &&o) noexcept {
        if (this != &o) {
            Close();
            handle_ = std::exchange(o.handle_, nullptr);
            initData_ = std::exchange(o.initData_, nullptr);
            initAuto_ = std::exchange(o.initAuto_, nullptr);
            entry_ = std::exchange(o.entry_, nullptr);
            propDlg_ = std::exchange(o.propDlg_, nullptr);
        }
        return *this;
    }
    ~Library() { Close(); }

    // Loads the library at path and looks up the four exports; error names what is missing.
    bool Open(const std::string &path, std::string *error) {
        Close();
#if defined(_WIN32)
        handle_ = reinterpret_cast<void *>(::LoadLibraryA(path.c_str()));
#else
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
        if (handle_ == nullptr) {
            if (error != nullptr) *error = "cannot load " + path + LoadError();
            return false;
        }
        initData_ = reinterpret_cast<SIDE_INITDATA_FN>(Symbol("SIDE_initData"));
        initAuto_ = reinterpret_cast<SIDE_INITAUTO_FN>(Symbol("SIDE_initAuto"));
        entry_ = reinterpret_cast<SIDE_ENTRY_FN>(Symbol("SIDE_entry"));
        propDlg_ = reinterpret_cast<MIVEX_PROPDLG>(Symbol("SIDE_propDlg"));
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
        return true;
    }

    bool loaded() const { return handle_ != nullptr; }
    SIDE_INITDATA_FN initData() const { return initData_; }
    SIDE_INITAUTO_FN initAuto() const { return initAuto_; }
    SIDE_ENTRY_FN entry() const { return entry_; }
    MIVEX_PROPDLG propDlg() const { return propDlg_; }

private:
    void *Symbol(const char *name) const {
#if defined(_WIN32)
        return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return ::dlsym(handle_, name);
#endif
    }
    static std::string LoadError() {
#if defined(_WIN32)
        return " (error " + std::to_string(::GetLastError()) + ")";
#else
        const char *e = ::dlerror();
        return e != nullptr ? std::string(" (") + e + ")" : std::string();
#endif
    }
    void Close() {
        if (handle_ == nullptr) return;
#if defined(_WIN32)
        ::FreeLibrary(static_cast<HMODULE>(handle_));
#else
        ::dlclose(handle_);
#endif
        handle_ = nullptr;
        initData_ = nullptr;
        initAuto_ = nullptr;
        entry_ = nullptr;
        propDlg_ = nullptr;
    }

    void *handle_ = nullptr;
    SIDE_INITDATA_FN initData_ = nullptr;
    SIDE_INITAUTO_FN initAuto_ = nullptr;
    SIDE_ENTRY_FN entry_ = nullptr;
    MIVEX_PROPDLG propDlg_ = nullptr;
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

    Result<ClockMode> SetClock(uint32_t source, double hz) const { return Clock(ADC_SET_CLKMODE, ClockMode{source, hz}); }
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
    Status Settings(uint32_t code, const std::string &path, const std::string &section) const {
        SettingsFileArgs args{};
        if (path.size() >= sizeof args.path || section.size() >= sizeof args.section) return Status{STATUS_BAD_ARG};
        std::memcpy(args.path, path.c_str(), path.size() + 1);
        std::memcpy(args.section, section.c_str(), section.size() + 1);
        return Raw(code, &args);
    }

    const Submodule *module_;
    uint32_t handle_;
};

} // namespace mivex::client
