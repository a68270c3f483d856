// One session of the tool: the driver loaded, the submodule created on a simulated board,
// attached, bound and captured; then steps run against it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "ini_file.h"
#include "json.h"
#include "mivex/client.hpp"
#include "sim_board.h"

namespace mivexctl {

enum Exit { kExitOk = 0, kExitDriver = 1, kExitUsage = 2, kExitSetup = 3, kExitNotAsAsked = 4 };

// What one step printed: text lines, a JSON object, its exit status, a problem for standard
// error and the warnings (values the board changed, side effects, settings-file problems).
struct StepOutput {
    std::vector<std::string> lines;
    Json json = Json::Object();
    int exit = kExitOk;
    std::string error; // a one-line problem for standard error
    std::vector<std::string> warnings;
};

// The value of every setting, channel by channel, at one moment.
using Snapshot = std::vector<std::vector<Value>>;

// What reading a settings-file section does: problems lose or misread a value, notes do not.
struct Finding {
    std::string message;
    Json detail;
    bool problem = true;
};

struct Analysis {
    bool usable = false; // the file and the section exist
    std::vector<Finding> findings;
    std::vector<IniEntry> held; // the section the board's state saves as, after applying
};

class Session {
public:
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session();

    // Sets everything up; problems are kept and reported by the steps that need the service.
    void Open(const Options &options);
    StepOutput Run(const Step &step);
    // Trace of the setup (attach, bind, capture), when --trace is on.
    const StepOutput &SetupOutput() const { return setup_; }
    // Register traces for the steps that follow (mivexd turns them on per client).
    void SetTrace(bool on) { options_.trace = on; }

    // The runners of the step table.
    void Info(const Step &step, StepOutput *out);
    void Show(const Step &step, StepOutput *out);
    void Set(const Step &step, StepOutput *out);
    void Get(const Step &step, StepOutput *out);
    void Names(const Step &step, StepOutput *out);
    void Describe(const Step &step, StepOutput *out);
    void Load(const Step &step, StepOutput *out);
    void Save(const Step &step, StepOutput *out);
    void Check(const Step &step, StepOutput *out);
    void Diff(const Step &step, StepOutput *out);
    void Pages(const Step &step, StepOutput *out);
    void Raw(const Step &step, StepOutput *out);
    void Version(const Step &step, StepOutput *out);
    void Help(const Step &step, StepOutput *out);

private:
    void Fail(const std::string &what, mivex::client::Status status);
    bool OpenSimulator(const Options &options);
    bool Usable(StepOutput *out) const;
    bool CheckChannel(const Step &step, StepOutput *out) const;
    std::vector<uint32_t> Channels(const Step &step) const;
    // The serial number of the base module in use, as the driver reads it.
    uint32_t BaseSerial() const { return board_ != nullptr ? options_.serial : base_.serial(); }
    void Trace(StepOutput *out);
    Snapshot Take() const;
    void SideEffects(const Setting &changed, const std::vector<uint32_t> &channels, const Snapshot &before,
                     const Snapshot &after, StepOutput *out) const;
    bool SettingsPath(const std::string &path, const std::string &section, StepOutput *out) const;
    // The section read as the driver reads it, without touching the board.
    Analysis Inspect(const std::string &path, const std::string &section) const;
    // Applies the section and compares what the board then saves with the file; keep false
    // restores the state from before.
    void Apply(const std::string &path, const std::string &section, bool keep, Analysis *a);
    std::vector<IniEntry> Held(const std::string &scratch, const std::string &section);

    Options options_;
    std::string libraryPath_;
    mivex::client::Library library_;
    mivex::client::BaseModule base_; // closed after the submodule is gone
    std::string baseName_;
    mivex::client::Submodule module_;
    SimBoard *board_ = nullptr;
    std::optional<mivex::client::AdcService> service_;
    mivex::client::Creation creation_;
    std::string createdBy_;
    std::vector<SIDE_SRVENTRY> services_;
    mivex::client::Result<mivex::client::CaptureInfo> capture_;
    uint32_t channels_ = 2;
    uint32_t inputKind_ = 0;
    std::string pagesLibrary_ = "adcmivexsrvdlg";
    std::string failure_; // why there is no usable service
    StepOutput setup_;
    Json setupJson_ = Json::Object();
    bool traced_ = false; // the step's trace is already in its output
};

// A warning: its line in out->warnings and in the JSON "warnings", and its named values (kind,
// setting, channel, old and new or requested and achieved) with the line in "warningDetails".
void Warn(StepOutput *out, const std::string &message, Json detail = Json::Object());

} // namespace mivexctl
