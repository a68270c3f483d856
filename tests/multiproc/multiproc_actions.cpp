#include "multiproc_actions.h"

#include <cstdio>

#include "bound_service.h"
#include "child_process.h"
#include "platform/shared_memory.h"
#include "process.h"
#include "start_line.h"

namespace mivex::test {

std::string Exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

namespace {

uint32_t Number(const std::string &text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 0)); }

// serial service channel: reports the channel's gain tuning as this process's driver sees it.
int GetTuning(const std::vector<std::string> &args) {
    SimBoard *board = sim_create(Number(args.at(0)));
    int code = 0;
    {
        BoundService service;
        const std::string error = service.Open(board, args.at(1));
        const auto tuning = service.Adc().GainTuning(Number(args.at(2)));
        if (!error.empty() || !tuning.ok()) code = 2;
        TellParent(code == 0 ? Exact(tuning.value) : "error " + error);
    }
    sim_destroy(board);
    return code;
}

// serial service channel value: sets the channel's gain tuning and reports what took effect.
int SetTuning(const std::vector<std::string> &args) {
    SimBoard *board = sim_create(Number(args.at(0)));
    int code = 0;
    {
        BoundService service;
        const std::string error = service.Open(board, args.at(1));
        const auto tuning = service.Adc().SetGainTuning(Number(args.at(2)), std::stod(args.at(3)));
        if (!error.empty() || !tuning.ok()) code = 2;
        TellParent(code == 0 ? Exact(tuning.value) : "error " + error);
    }
    sim_destroy(board);
    return code;
}

// board serial service startline commands [until-interleaved]: binds the service on the shared
// board, reports "ready", waits for the start line and then sets the channel mask `commands`
// times, or until the board has seen an interleaving when asked to stop there.
int Hammer(const std::vector<std::string> &args) {
    SimBoard *board = sim_open_shared(args.at(0).c_str(), Number(args.at(1)), nullptr);
    platform::SharedMemory startMemory;
    if (board == nullptr || !startMemory.Open(args.at(3).c_str(), sizeof(StartLine), ClearStartLine, nullptr, nullptr))
        return 2;
    const StartLine *start = static_cast<const StartLine *>(startMemory.View());
    int code = 0;
    {
        BoundService service;
        const std::string error = service.Open(board, args.at(2));
        TellParent(error.empty() ? "ready" : "error " + error);
        if (!error.empty()) code = 2;
        while (code == 0 && start->go.load() == 0) {
        }
        const int commands = std::stoi(args.at(4));
        const bool untilInterleaved = args.size() > 5 && args[5] == "until-interleaved";
        for (int i = 0; code == 0 && i < commands; ++i) {
            uint32_t mask = 1u + (static_cast<uint32_t>(i) & 1u);
            if (!service.Adc().Raw(ADC_SET_CHANMASK, &mask).ok()) code = 3;
            if (untilInterleaved && i % 64 == 63 && sim_interleavings(board) > 0) break;
        }
    }
    sim_destroy(board);
    return code;
}

} // namespace

const ChildAction kChildActions[] = {{"get_tuning", GetTuning}, {"set_tuning", SetTuning}, {"hammer", Hammer}};
const size_t kChildActionCount = sizeof kChildActions / sizeof kChildActions[0];
const char kChildProgram[] = "multiproc_child.exe";

} // namespace mivex::test
