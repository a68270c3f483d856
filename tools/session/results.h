// What the setup and each step found, kept apart from how it is printed: a step fills one
// result, which is then printed as text lines for a person or as JSON for a program.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json.h"
#include "mivex/client.hpp"
#include "mivex/settings_schema.hpp"
#include "numbers.h"
#include "register_view.h"
#include "settings_table.h"

namespace mivexctl {

enum Exit { kExitOk = 0, kExitDriver = 1, kExitUsage = 2, kExitSetup = 3, kExitNotAsAsked = 4 };

using mivex::client::Result;
using mivex::client::Status;

// What a warning says: the board holds another value than the one asked (clamped, rounded,
// refused), a settings file cannot keep a value, another setting changed as a consequence, or
// information only. --strict fails on the first two.
enum class WarningKind { Coerced, NotKept, SideEffect, Note };

// "coerced", "not-kept", "side-effect", "note": the kind in JSON.
const char *KindText(WarningKind kind);
// The kinds that mean a value is not what was asked: --strict fails on them.
inline bool Fails(WarningKind kind) { return kind == WarningKind::Coerced || kind == WarningKind::NotKept; }

// One warning: its kind, its one-line message and its named values (setting, channel, old and
// new or requested and achieved).
struct Warning {
    WarningKind kind;
    std::string message;
    Json detail;
};

// The register accesses of a step, as the base module's entry function saw them.
struct TraceLog {
    uint32_t count = 0;                  // accesses made; more than listed when the log ran full
    std::vector<DecodedAccess> accesses; // in order
};

// What reading a settings-file section does: problems lose or misread a value (not-kept),
// notes and side effects do not.
struct Finding {
    std::string message;
    Json detail;
    WarningKind kind = WarningKind::NotKept;
    int line = 0; // of the file, where the finding is about one line
    bool problem() const { return Fails(kind); }
};

// The value of every setting (rows of Settings()), channel by channel, at one moment.
using Snapshot = std::vector<std::vector<Value>>;

struct CreateStage {
    Status status;
    std::string exportName; // SIDE_initData or SIDE_initAuto
    int32_t result = 0;
};

struct CaptureStage {
    Status status;
    mivex::client::CaptureInfo info;
};

// The setup, stage by stage as far as it went.
struct SetupResult {
    std::string library;
    std::optional<Status> base; // with --base
    std::string baseLibrary;
    std::optional<CreateStage> create;
    std::optional<Status> attach;
    std::optional<Status> bind;
    std::optional<CaptureStage> capture;
    bool resetAdc = false; // the capture was the first on the board's shared block and reset the ADC
    std::string failure;   // why there is no usable service
    std::optional<TraceLog> trace;
};

struct InfoResult {
    SetupResult setup;
    bool created = false; // the driver loaded and made a submodule; nothing else is known without
    Result<mivex::client::Identity> identity;
    std::string baseName;
    uint32_t baseSerial = 0;
    std::string baseSpec;                         // --base as given
    bool simulated = false;                       // the base module is a simulator
    std::string sharedName;                       // a simulated board kept in shared memory under this name
    std::string identityText;                     // SIDE_initAuto's identity text
    std::optional<Result<AdcConfig>> description; // with a usable service, whose capture setup holds
    std::vector<SIDE_SRVENTRY> services;
};

struct ShowResult {
    uint32_t channels = 0;
    uint32_t inputKind = 0;
    Snapshot values; // empty: nothing was read
};

struct ChannelSet {
    uint32_t channel = 0;
    Value echo;                // what the set command answered
    std::optional<Value> back; // the read-back, when the set succeeded
};

struct SetResult {
    const Setting *setting = nullptr;
    uint32_t inputKind = 0;
    double requested = 0.0;
    std::vector<ChannelSet> results; // empty: nothing was set
};

struct ChannelValue {
    uint32_t channel = 0;
    Value value;
};

struct GetResult {
    const Setting *setting = nullptr;
    uint32_t inputKind = 0;
    std::vector<ChannelValue> results; // empty: nothing was read
};

struct NamesResult {};

struct DescribedSetting {
    const Setting *setting = nullptr;
    const mivex::schema::Setting *row = nullptr; // its row of the settings schema
    mivex::schema::Domain domain;                // on this board and input kind, now
    std::string legal;                           // the domain in words
    std::string fileKeys;                        // where a settings file keeps it, in words
    std::optional<double> defaultValue;          // what a load applies for a missing key
    std::vector<Value> values;                   // a channel each, or one
};

// A value of a domain in its unit: "400 MHz", "-3 dB", "0.5 V".
std::string DomainValue(mivex::schema::Unit unit, double v);

struct DescribeResult {
    bool described = false;
    uint32_t inputKind = 0;
    uint32_t channels = 0;
    std::vector<DescribedSetting> settings;
};

// load and save
struct SettingsFileResult {
    bool save = false;
    std::string file;
    std::string section;
    std::optional<Status> status; // the driver's answer, when it was asked
};

struct CheckResult {
    std::string file;
    std::string section;
    std::optional<std::vector<Finding>> findings; // absent: nothing was checked
};

struct Difference {
    std::string key;
    std::string a;
    std::string b;
};

struct DiffResult {
    std::optional<std::vector<Difference>> differences; // absent: nothing was compared
};

struct PagesResult {
    std::optional<Result<PropPagesArgs>> pages; // absent: the library was not run
    std::string sheetPath;                      // where MIVEX_PAGES_OUT asked the sheet to go
    std::string sheet;                          // the sheet, when read back
};

struct RawResult {
    uint32_t code = 0;
    std::optional<Status> status; // absent: not sent
    std::vector<uint32_t> words;  // the record after the call, as far as shown
};

struct VersionResult {
    std::string library;
    Result<mivex::client::Identity> identity;
    std::string failure;
};

struct HelpResult {
    std::string usage;
};

using StepBody =
    std::variant<std::monostate, InfoResult, ShowResult, SetResult, GetResult, NamesResult, DescribeResult,
                 SettingsFileResult, CheckResult, DiffResult, PagesResult, RawResult, VersionResult, HelpResult>;

struct StepResult {
    std::string step; // the step's word
    StepBody body;
    int exit = kExitOk;
    std::string error; // a one-line problem for standard error
    std::vector<Warning> warnings;
    std::optional<TraceLog> trace;
};

inline void Warn(StepResult *out, WarningKind kind, const std::string &message, Json detail = Json::Object()) {
    out->warnings.push_back(Warning{kind, message, std::move(detail)});
}

// "1 (amplifier)": an input kind with its name.
std::string KindName(uint32_t inputKind);

// The first error status the step's driver calls answered; STATUS_FAILED when there is none.
Status FailedStatus(const StepResult &r);

// What a person reads on standard output (warnings and the error go to standard error).
std::vector<std::string> TextLines(const StepResult &r);
std::vector<std::string> TextLines(const TraceLog &t);
// One JSON object: the step's values, its error, warnings, trace and exit status.
Json ToJson(const StepResult &r);
Json ToJson(const SetupResult &s);

} // namespace mivexctl
