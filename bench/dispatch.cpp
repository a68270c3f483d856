// Command dispatch cost: one uncontended framework command through SIDE_entry on a bound
// service against its floor (one lock and unlock of the same named mutex plus the handler's own
// work), the floor behind the two calls no command can avoid, and several processes issuing
// commands on one service of one shared board.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "adc/instance_info.h"
#include "bound_service.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"
#include "start_line.h"

namespace {

using mivex::test::BoundService;
using mivex::test::ClearStartLine;
using mivex::test::StartLine;

constexpr uint32_t kSerial = 0x5EED;

// The process id keeps runs side by side from opening each other's named objects. A forked child
// would get a different name from its parent, so a name both must share has to be built before the
// fork.
std::string Unique(const char *tag) { return std::string(tag) + "_" + std::to_string(getpid()); }

void BM_Floor_LockUnlockAndHandlerWork(benchmark::State &state) {
    mivex::platform::NamedMutex mutex;
    if (!mutex.Open(Unique("bench_floor").c_str())) {
        state.SkipWithError("named mutex refused");
        return;
    }
    char name[mivex::kServiceNameSize] = "BENCH1";
    // Hides the array's contents from the compiler; otherwise the word could be computed once
    // ahead of the loop and the floor would lose the handler's work.
    benchmark::DoNotOptimize(name);
    for (auto _ : state) {
        mutex.Lock();
        uint32_t word = mivex::InstanceInfoWord(name, 0);
        benchmark::DoNotOptimize(word);
        mutex.Unlock();
        // Makes the compiler assume memory has changed, so the next pass reads the name again
        // instead of reusing the last word.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Floor_LockUnlockAndHandlerWork);

// The floor behind the two indirect calls every service command makes: the host's call of the
// entry point and the entry's call of the handler from its table. No dispatch can beat this.
struct CallStand {
    mivex::platform::NamedMutex mutex;
    char name[mivex::kServiceNameSize] = "BENCH1";
    // Has to be set before the entry runs: StandEntry calls it without a null test.
    MIVEX_STATUS (*handler)(CallStand *stand, void *arg) = nullptr;
};

// Kept out of line so that the call through the pointer stays a real call.
[[gnu::noinline]] MIVEX_STATUS StandHandler(CallStand *stand, void *arg) {
    *static_cast<uint32_t *>(arg) = mivex::InstanceInfoWord(stand->name, 0);
    return STATUS_OK;
}

// Matches SIDE_ENTRY_FN so it can be called just as the library's entry is. The mutex is held
// across the handler, as in the plain floor, so the two differ by the calls alone; the status is
// kept in a local until the lock is released.
[[gnu::noinline]] MIVEX_STATUS StandEntry(void *object, void *, int32_t, void *arg) {
    CallStand *stand = static_cast<CallStand *>(object);
    stand->mutex.Lock();
    const MIVEX_STATUS status = stand->handler(stand, arg);
    stand->mutex.Unlock();
    return status;
}

void BM_Reference_FloorBehindTwoCalls(benchmark::State &state) {
    CallStand stand;
    if (!stand.mutex.Open(Unique("bench_stand").c_str())) {
        state.SkipWithError("named mutex refused");
        return;
    }
    stand.handler = StandHandler;
    SIDE_ENTRY_FN entry = StandEntry;
    // With both pointers opaque, the compiler can't turn the indirect calls into direct ones.
    benchmark::DoNotOptimize(entry);
    benchmark::DoNotOptimize(stand.handler);
    for (auto _ : state) {
        uint32_t word = 0;
        const MIVEX_STATUS s = entry(&stand, nullptr, SIDECMD_SERVICE_CTRL, &word);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(word);
    }
}
BENCHMARK(BM_Reference_FloorBehindTwoCalls);

void BM_Dispatch_InstanceInfoThroughSideEntry(benchmark::State &state) {
    SimBoard *board = sim_create(kSerial);
    BoundService service;
    const std::string error = service.Open(board, "BENCH1");
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        sim_destroy(board);
        return;
    }
    // Fetched ahead of the loop, so a pass times the entry call and the filling of its record, not
    // these lookups.
    const SIDE_ENTRY_FN entry = service.Entry();
    void *object = service.Object();
    for (auto _ : state) {
        uint32_t word = 0;
        SIDE_CTRL ctrl{MIVEX_HANDLE(1, 0), 0, SRVCMD_GET_INSTANCEINFO, &word};
        const MIVEX_STATUS s = entry(object, nullptr, SIDECMD_SERVICE_CTRL, &ctrl);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(word);
    }
    sim_destroy(board);
}
BENCHMARK(BM_Dispatch_InstanceInfoThroughSideEntry);

// Processes that each issue `kCommands` channel-mask sets (a read-modify-write of one register)
// on the service "BENCHMP" of one board in shared memory. Setup is outside the timed part.
void BM_Processes_SetChanMaskOnOneService(benchmark::State &state) {
    constexpr int kCommands = 20000;
    const int processes = static_cast<int>(state.range(0));
    const std::string boardName = Unique("bench_board");
    SimBoard *board = sim_open_shared(boardName.c_str(), kSerial, nullptr);
    mivex::platform::SharedMemory startMemory;
    if (board == nullptr ||
        !startMemory.Open(Unique("bench_start").c_str(), sizeof(StartLine), ClearStartLine, nullptr, nullptr)) {
        state.SkipWithError("shared memory refused");
        return;
    }
    // The flag lies in shared memory because fork gives each child a private copy of ordinary
    // variables: a store by the parent would never reach them.
    StartLine *start = static_cast<StartLine *>(startMemory.View());
    uint32_t perCommand = 0;
    {
        // Learns how many board accesses one command makes, from the log count on either side of a
        // single set: a count going from 40 to 43 would give 3. The block ends the probe's life
        // before any child is forked.
        BoundService probe;
        const std::string error = probe.Open(board, "BENCHMP");
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            sim_destroy(board);
            return;
        }
        const uint32_t before = sim_log_count(board);
        uint32_t mask = 1;
        probe.Adc().Raw(ADC_SET_CHANMASK, &mask);
        perCommand = sim_log_count(board) - before;
    }
    uint32_t interleavings = 0;
    for (auto _ : state) {
        // Lowered before the forks; left at 1 by the previous iteration, it would let children run
        // before the clock starts.
        start->go.store(0);
        std::vector<pid_t> children;
        std::vector<int> ready;
        for (int p = 0; p < processes; ++p) {
            int fds[2];
            if (pipe(fds) != 0) break;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                BoundService service;
                // Each child binds a service of its own on the inherited board. Its exit code is
                // not looked at: the parent learns of a failure from a pipe that closes with no
                // byte in it.
                if (!service.Open(board, "BENCHMP").empty()) _exit(2);
                if (write(fds[1], "r", 1) != 1) _exit(3);
                // Spins instead of sleeping, so no wake-up delay is added to the measured time.
                while (start->go.load() == 0) {
                }
                for (int i = 0; i < kCommands; ++i) {
                    // Alternates between 1 (even i) and 2 (odd i), so each set after the first
                    // asks for a different mask from the one before it in this process.
                    uint32_t mask = 1u + (i & 1u);
                    service.Adc().Raw(ADC_SET_CHANMASK, &mask);
                }
                // Leaves without running the atexit handlers and static destructors inherited from
                // the parent, or flushing its copied stdio buffers.
                _exit(0);
            }
            // With the parent's write end closed, a child that dies early makes the read below
            // return 0 instead of blocking forever. It also keeps later children from inheriting
            // that end.
            close(fds[1]);
            children.push_back(pid);
            ready.push_back(fds[0]);
        }
        for (int fd : ready) {
            char c;
            if (read(fd, &c, 1) != 1) state.SkipWithError("a process could not bind");
            close(fd);
        }
        // Set only once the children have reported in, so the accesses of their binding fall
        // before it.
        sim_set_command_size(board, perCommand);
        // Taken before the flag is raised, so no command can run ahead of the clock; the end is
        // taken after the last child has been reaped.
        const auto begin = std::chrono::steady_clock::now();
        start->go.store(1);
        for (pid_t pid : children) waitpid(pid, nullptr, 0);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        interleavings += sim_interleavings(board);
        sim_set_command_size(board, 0);
    }
    // Counts commands of all processes together: 8 processes make 160,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * processes * kCommands);
    state.counters["accesses_per_command"] = perCommand;
    state.counters["interleavings"] = interleavings;
    sim_destroy(board);
}
// Manual time leaves forking and binding out of the result. One process gives the uncontended
// figure to hold the eight against.
BENCHMARK(BM_Processes_SetChanMaskOnOneService)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
