// One session of the tool: the driver loaded, the submodule created on a simulated board,
// attached, bound and captured; then steps run against it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "json.h"
#include "mivex/client.hpp"
#include "sim_board.h"

namespace mivexctl {

enum Exit { kExitOk = 0, kExitDriver = 1, kExitUsage = 2, kExitSetup = 3 };

// What one step printed: text lines, a JSON object, and its exit status.
struct StepOutput {
    std::vector<std::string> lines;
    Json json = Json::Object();
    int exit = kExitOk;
    std::string error; // a one-line problem for standard error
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

private:
    void Fail(const std::string &what, mivex::client::Status status);
    bool Usable(StepOutput *out) const;
    bool CheckChannel(const Step &step, StepOutput *out) const;
    std::vector<uint32_t> Channels(const Step &step) const;
    void Trace(StepOutput *out) const;

    void Info(StepOutput *out);
    void Show(StepOutput *out);
    void Access(const Step &step, StepOutput *out);
    void SettingsFile(const Step &step, StepOutput *out);
    void Pages(StepOutput *out);
    void Raw(const Step &step, StepOutput *out);
    void Names(StepOutput *out) const;

    Options options_;
    std::string libraryPath_;
    mivex::client::Library library_;
    mivex::client::Submodule module_;
    SimBoard *board_ = nullptr;
    std::optional<mivex::client::AdcService> service_;
    mivex::client::Creation creation_;
    std::string createdBy_;
    std::vector<SIDE_SRVENTRY> services_;
    mivex::client::Result<mivex::client::CaptureInfo> capture_;
    uint32_t channels_ = 2;
    std::string failure_; // why there is no usable service
    StepOutput setup_;
    Json setupJson_ = Json::Object();
};

} // namespace mivexctl
