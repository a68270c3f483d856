/*
 * Runs the child processes of the soak test: workers send random commands to one shared service,
 * while a keeper first measures the accesses of each command and then holds the service open. Both
 * work through Process, which opens the service, checks replies and reports into the process's
 * slot in shared memory. The supervisor steers by flags and waits on phases: Ready, go for the
 * workers, stop, Quiet, verify, Done. A phase must therefore be stored only after its step is
 * complete.
 */
#include "soak_roles.h"

#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "bound_service.h"

namespace mivex::test {

namespace {

// Selects the argument Execute passes for a code: a 32-bit word, a clock setting, an AdcSyncMode
// or a double. A kind that does not fit its code would hand over the wrong type of memory.
enum class Kind { WordSet, WordGet, ClockSet, ClockGet, RateSet, RateGet };

struct MixCommand {
    uint32_t code;
    Kind kind;
    uint32_t low; // word sets: the range of valid values
    uint32_t high;
};

// Valid commands only, each of a fixed access count (a multiple of kCommandSize, checked by
// the keeper before the workers start): field writes are read-modify-writes of two accesses,
// the clock and rate commands read or write the source and divider registers once each.
constexpr MixCommand kMix[] = {
    {ADC_SET_CHANMASK, Kind::WordSet, 1, 3},  {ADC_SET_FORMAT, Kind::WordSet, 0, 0xFF},
    {ADC_SET_CODETYPE, Kind::WordSet, 0, 1},  {ADC_SET_STARTCLKSL, Kind::WordSet, 0, 1},
    {ADC_SET_REG23BIT9, Kind::WordSet, 0, 1}, {ADC_GET_TITLEDATA, Kind::WordGet, 0, 0},
    {ADC_GET_MASTER, Kind::WordGet, 0, 0},    {ADC_SET_CLKMODE, Kind::ClockSet, 0, 0},
    {ADC_GET_SYNCMODE, Kind::ClockGet, 0, 0}, {ADC_SET_RATE, Kind::RateSet, 1000000, 100000000},
    {ADC_GET_RATE, Kind::RateGet, 0, 0},
};
constexpr uint32_t kMixSize = sizeof kMix / sizeof kMix[0];

// Exact comparison works because these whole numbers are represented exactly in a double.
bool KnownClock(double hz) {
    for (uint32_t choice : kClockChoices)
        if (hz == static_cast<double>(choice)) return true;
    return false;
}

class Process {
public:
    // Seeding with the process id gives workers running side by side different command sequences.
    Process(const Setting &s, uint32_t slot) : s_(s), slot_(s.control->slots[slot]), random_(getpid()) {}

    void Fail(uint32_t code, uint32_t detail) {
        ++failures_;
        // fetch_add returns the old count, so the first failure alone stores its code and detail.
        // The slot's count survives a restart of the worker, while failures_ covers this process
        // and decides its exit code.
        if (slot_.failures.fetch_add(1) == 0) {
            slot_.failedCode.store(code);
            slot_.failedDetail.store(detail);
        }
    }
    uint32_t failures() const { return failures_; }

    bool Open() {
        slot_.busy.store(1);
        const std::string error = service_.Open(s_.board, s_.service);
        slot_.busy.store(0);
        if (!error.empty()) Fail(kFailOpen, 0);
        return error.empty();
    }

    // Polls until the flag is set or the supervisor's deadline has passed.
    bool Await(const std::atomic<uint32_t> &flag) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(s_.control->deadlineSeconds.load());
        while (flag.load() == 0) {
            if (std::chrono::steady_clock::now() > end) {
                Fail(kFailWait, 0);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    uint32_t Between(uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random_);
    }

    void Run(const MixCommand &c) {
        // A process killed before the flag is cleared leaves it at 1. The supervisor counts that
        // as a kill in mid-command, which may excuse one interleaving.
        slot_.busy.store(1);
        const Result result = Execute(c);
        slot_.busy.store(0);
        slot_.commands.fetch_add(1);
        // A failed command records its status; one that succeeded with a bad reply records the
        // value seen.
        if (!result.status.ok()) {
            Fail(c.code, result.status.code);
        } else if (!result.valid) {
            Fail(c.code, result.seen);
        }
    }

    void RunRandom() { Run(kMix[Between(0, kMixSize - 1)]); }

    bool ReadFinalClock() {
        const auto clock = service_.Adc().Clock();
        if (!clock.ok() || clock.value.source != kClockSource || !KnownClock(clock.value.value)) {
            Fail(ADC_GET_CLKMODE, static_cast<uint32_t>(clock.value.value));
            return false;
        }
        // The supervisor compares this value across all slots, so every process must have read the
        // same block.
        slot_.finalClock.store(static_cast<uint32_t>(clock.value.value));
        return true;
    }

    Slot &slot() { return slot_; }
    const Setting &setting() const { return s_; }
    const client::AdcService &Adc() const { return service_.Adc(); }

private:
    struct Result {
        client::Status status;
        bool valid;
        uint32_t seen;
    };

    Result Execute(const MixCommand &c) {
        const client::AdcService &adc = service_.Adc();
        switch (c.kind) {
        case Kind::WordSet: {
            uint32_t word = Between(c.low, c.high);
            return {adc.Raw(c.code, &word), true, 0};
        }
        case Kind::WordGet: {
            uint32_t word = 0;
            return {adc.Raw(c.code, &word), true, 0};
        }
        case Kind::ClockSet: {
            const uint32_t hz = kClockChoices[Between(0, sizeof kClockChoices / sizeof kClockChoices[0] - 1)];
            const auto set = adc.SetClock(kClockSource, hz);
            // The reply must carry the frequency just requested: after setting 20000000, a reply
            // of 40000000 from another process's command is a failure.
            return {set.status, set.value.value == static_cast<double>(hz), static_cast<uint32_t>(set.value.value)};
        }
        case Kind::ClockGet: {
            AdcSyncMode got{};
            const client::Status status = adc.Raw(c.code, &got);
            // Other workers may have set the clock since, so any of the known choices is accepted.
            return {status, got.source == kClockSource && KnownClock(got.clock) && got.rate > 0.0,
                    static_cast<uint32_t>(got.clock)};
        }
        case Kind::RateSet:
        case Kind::RateGet: {
            // A read starts from 0.0, so a command that succeeds without filling in the rate is
            // caught as invalid.
            double hz = c.kind == Kind::RateSet ? static_cast<double>(Between(c.low, c.high)) : 0.0;
            const client::Status status = adc.Raw(c.code, &hz);
            return {status, hz > 0.0, static_cast<uint32_t>(hz)};
        }
        }
        return {client::Status{STATUS_FAILED}, false, 0};
    }

    const Setting &s_;
    Slot &slot_;
    std::mt19937 random_;
    test::BoundService service_;
    uint32_t failures_ = 0;
};

// The end every process shares: quiet, wait until all are, read the block back, leave.
int Finish(Process &p) {
    // Quiet comes before the wait so that the supervisor can take the interleaving count before
    // the read-backs start. A timeout in Await is recorded as a failure and leads to exit code 3.
    p.slot().phase.store(Phase::Quiet);
    if (p.Await(p.setting().control->verify)) p.ReadFinalClock();
    p.slot().phase.store(Phase::Done);
    return p.failures() == 0 ? 0 : 3;
}

} // namespace

int RunWorker(const Setting &s, uint32_t slot) {
    Process p(s, slot);
    if (!p.Open()) return 2;
    p.slot().phase.store(Phase::Ready);
    if (!p.Await(s.control->go)) return 2;
    const uint32_t limit = s.control->commandLimit.load();
    // The stop flag is tested between commands, so a command under way is finished first.
    for (uint32_t i = 0; i < limit && s.control->stop.load() == 0; ++i) p.RunRandom();
    return Finish(p);
}

int RunKeeper(const Setting &s) {
    Process p(s, kKeeper);
    if (!p.Open()) return 2;
    for (const MixCommand &c : kMix) {
        for (int i = 0; i < 4; ++i) {
            // The difference belongs to this one command because the supervisor starts the workers
            // only after the keeper is Ready. A count of 3 would fail, 2 or 4 pass.
            const uint32_t before = sim_log_count(s.board);
            p.Run(c);
            const uint32_t made = sim_log_count(s.board) - before;
            if (made % kCommandSize != 0) p.Fail(c.code, made);
        }
    }
    {
        const uint32_t before = sim_log_count(s.board);
        test::BoundService later;
        const std::string error = later.Open(s.board, s.service);
        // Taken while the second service is still open, so accesses made by closing it are not
        // counted.
        const uint32_t made = sim_log_count(s.board) - before;
        if (!error.empty()) p.Fail(kFailOpen, 1);
        if (made % kCommandSize != 0) p.Fail(kFailReopenSize, made);
    }
    // Leaves the clock source that every read-back expects.
    for (const MixCommand &c : kMix)
        if (c.kind == Kind::ClockSet) p.Run(c);
    p.slot().phase.store(Phase::Ready);
    // The result can be ignored: a timeout is already counted in Process, and Finish turns it into
    // the exit code.
    p.Await(s.control->stop);
    return Finish(p);
}

} // namespace mivex::test
