// One session of the tool: the driver loaded, the submodule created on a base module (the
// simulator unless another provider is named), attached, bound and captured; then steps run
// against it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "host.h"
#include "ini_file.h"
#include "mivex/client.hpp"
#include "results.h"
#include "traced_base.h"

namespace mivexctl {

// At most this many findings of one section are listed; the rest are counted.
constexpr size_t kMaxFindings = 100;

struct Analysis {
    bool usable = false;    // the file and the section exist
    std::string unreadable; // why the file cannot be read at all (not a regular file, too large...)
    IniSection section;     // as read, when usable
    std::vector<Finding> findings;
    size_t omitted = 0;         // findings beyond kMaxFindings
    std::vector<IniEntry> held; // the section the state saves as, after applying

    void Add(Finding f);
    // Adds the count of the findings not listed.
    void Close();
};

class Session {
public:
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session();

    // Sets everything up; problems are kept and reported by the steps that need the service.
    void Open(const Options &options);
    StepResult Run(const Step &step);
    // The stages of the setup; with --trace, their register accesses.
    const SetupResult &Setup() const { return setup_; }
    // Whether a set step's value lies in its setting's domain on this board now; else why not,
    // naming the setting and its legal values (mivexd refuses such a request).
    bool InDomain(const Step &step, std::string *why) const;
    // Register traces for the steps that follow (mivexd turns them on per client).
    void SetTrace(bool on) {
        options_.trace = on;
        traced_.Record(on);
    }

    // The runners of the step table.
    void Info(const Step &step, StepResult *out);
    void Show(const Step &step, StepResult *out);
    void Set(const Step &step, StepResult *out);
    void Get(const Step &step, StepResult *out);
    void Names(const Step &step, StepResult *out);
    void Describe(const Step &step, StepResult *out);
    void Load(const Step &step, StepResult *out);
    void Save(const Step &step, StepResult *out);
    void Check(const Step &step, StepResult *out);
    void Diff(const Step &step, StepResult *out);
    void Pages(const Step &step, StepResult *out);
    void Raw(const Step &step, StepResult *out);
    void Version(const Step &step, StepResult *out);
    void Help(const Step &step, StepResult *out);

private:
    // The setup stages, in order; each false stops the setup with its reason kept.
    struct BaseHandle {
        void *object = nullptr;
        MIVEX_BASE_ENTRY entry = nullptr;
    };
    void Fail(const std::string &what, mivex::client::Status status);
    bool ReadSetupFiles(const Options &options);
    bool OpenBase(const Options &options, BaseHandle *handle);
    bool LoadDriver(const std::string &path);
    // The stages after the description files: base module, creation, attach and bind, capture.
    void Build();
    bool Create();
    bool AttachAndBind(const BaseHandle &handle);
    void Capture(const Options &options);
    bool Usable(StepResult *out) const;
    bool CheckChannel(const Step &step, StepResult *out) const;
    std::vector<uint32_t> Channels(const Step &step) const;
    // The serial number of the base module in use, as the driver reads it.
    uint32_t BaseSerial() const { return base_.serial(); }
    TraceLog Log() const;
    // A setting as the board realises it (the attenuator's whole dB, not the gain the driver keeps).
    Value Read(const Setting &s, uint32_t ch) const;
    Snapshot Take() const;
    // What a new range does to the DAC codes that were set in volts of the old one.
    void StaleLevels(const Snapshot &before, const Snapshot &after, StepResult *out) const;
    void SideEffects(const Setting &changed, const std::vector<uint32_t> &channels, const Snapshot &before,
                     const Snapshot &after, StepResult *out) const;
    // What the domains depend on: the description and the current clock, ranges and comparator.
    mivex::schema::BoardFacts Facts() const;
    bool SettingsPath(const std::string &path, const std::string &section, StepResult *out) const;
    bool Readable(const Analysis &a, StepResult *out) const;
    // The section read as the driver reads it, without touching the board.
    Analysis Inspect(const std::string &path, const std::string &section) const;
    // Loads the section of a usable analysis into service and compares what it then saves with
    // the section as read. Returns the driver's answer to the load.
    Status Apply(mivex::client::AdcService &service, const std::string &path, const std::string &section, Analysis *a);
    std::vector<IniEntry> Held(mivex::client::AdcService &service);
    // The private twin's service: the simulator with this board's description and input kind,
    // made on first use; null with the error in out when it cannot be made.
    mivex::client::AdcService *TwinService(StepResult *out);
    // The real values the board held before a save that the twin, loaded from the file, holds
    // otherwise: what the file's decimals lose (a start level of 0.0125 V kept as 0.01).
    void Rounded(const Snapshot &board, Analysis *a) const;
    void OpenTwin(const Session &board);

    Options options_;
    std::string libraryPath_;
    mivex::client::Library library_;
    mivex::client::BaseModule base_; // closed after the submodule is gone
    TracedBase traced_;              // the entry function the submodule calls
    std::string baseName_;
    mivex::client::Submodule module_;
    std::optional<mivex::client::AdcService> service_;
    bool fromParams_ = false; // created by SIDE_initData
    std::vector<uint8_t> idData_;
    std::vector<mivex::client::Param> params_;
    mivex::client::Creation creation_;
    std::vector<SIDE_SRVENTRY> services_;
    uint32_t channels_ = 2;
    uint32_t inputKind_ = 0;
    std::string pagesLibrary_ = "adcmivexsrvdlg";
    SetupResult setup_;
    PrivateFolder folder_;          // what the session's own saves write, and the pages' sheet
    std::unique_ptr<Session> twin_; // check, diff and a save's analysis run there
};

} // namespace mivexctl
