// The processes of the soak test and the memory they share with the supervisor: an anonymous
// shared mapping made before the first fork, so every worker, restarted or not, sees it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "sim_board.h"

namespace mivex::test {

constexpr uint32_t kWorkers = 8;
constexpr uint32_t kKeeper = kWorkers; // the slot of the process that holds the service all along
constexpr uint32_t kSlots = kWorkers + 1;

// Every command of the mix makes a multiple of this many register accesses, so the board's
// interleaving detector can judge runs of them.
constexpr uint32_t kCommandSize = 2;

// The external-clock frequencies the workers write into the parameter block; a read-back must
// be one of them.
constexpr uint32_t kClockSource = 0x81; // the external clock input
constexpr uint32_t kClockChoices[] = {10000000, 20000000, 40000000, 80000000, 100000000, 125000000};

enum class Phase : uint32_t { Starting, Ready, Quiet, Done };

struct Slot {
    std::atomic<int32_t> pid;
    std::atomic<uint32_t> busy; // set around every command and the service's opening
    std::atomic<Phase> phase;
    std::atomic<uint32_t> commands;
    std::atomic<uint32_t> failures;
    std::atomic<uint32_t> failedCode;   // the first failure: command code (or setup step)
    std::atomic<uint32_t> failedDetail; // its status, access count or bad value
    std::atomic<uint32_t> finalClock;   // the external clock as the process saw it at the end
};

struct Control {
    std::atomic<uint32_t> go;              // workers start commanding
    std::atomic<uint32_t> stop;            // finish the current command and go quiet
    std::atomic<uint32_t> verify;          // everyone is quiet: read the parameter block back and leave
    std::atomic<uint32_t> deadlineSeconds; // how long any process waits for the supervisor
    std::atomic<uint32_t> commandLimit;    // per process incarnation
    Slot slots[kSlots];
};

// Failure codes of steps that are not commands.
constexpr uint32_t kFailOpen = 0xF0000001u;
constexpr uint32_t kFailWait = 0xF0000002u;
constexpr uint32_t kFailReopenSize = 0xF0000003u;

struct Setting {
    Control *control;
    SimBoard *board;
    std::string service;
};

// The bodies of the child processes; the result is the exit code.
int RunWorker(const Setting &s, uint32_t slot);
// Opens the service first, checks that every command of the mix and a later opening make a
// multiple of kCommandSize accesses, sets the clock, then holds the service until told to go.
int RunKeeper(const Setting &s);

} // namespace mivex::test
