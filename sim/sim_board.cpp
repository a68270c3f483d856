/*
 * Simulates a register board in one flat block of memory, either private or mapped by several
 * processes under a shared name. Accesses from the driver side arrive through Entry, which numbers
 * each one, applies injected faults, runs the command on the register array and logs the outcome;
 * the sim_ functions prepare and inspect the same state. A spin lock inside the board guards that
 * state. The lock is not recursive, so functions built from other locking functions must not hold
 * it themselves. A per-process table remembers which boards are shared, which decides how
 * sim_destroy releases them.
 */
#include "sim_board.h"

#include <atomic>
#include <cstring>
#include <new>

#include "mivex/registers.hpp"
#include "platform/shared_memory.h"

#if defined(_WIN32)
#include <windows.h>
static uint32_t CurrentPid() { return GetCurrentProcessId(); }
// Only an error saying that no such process exists counts as gone. Other failures, such as denied
// access, count as alive, so a living holder does not lose its lock.
static bool ProcessGone(uint32_t pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    // A process object can outlast its process while handles to it stay open, so a successful open
    // proves nothing; the object becomes signalled on exit, and the zero timeout only polls that.
    const bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return gone;
}
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
// Every register access is logged with its pid: taken once per process rather than by a system
// call each time. A forked child forgets its parent's value.
static std::atomic<uint32_t> cachedPid{0};
// Runs in the child after a fork; 0 makes the next CurrentPid ask the system again.
static void ForgetPid() { cachedPid.store(0, std::memory_order_relaxed); }
static uint32_t CurrentPid() {
    uint32_t pid = cachedPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        // The static initializer registers the handler once, before a pid is first cached, so a
        // fork cannot carry over a cached pid without the handler in place.
        [[maybe_unused]] static const int registered = pthread_atfork(nullptr, nullptr, ForgetPid);
        pid = static_cast<uint32_t>(getpid());
        cachedPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}
// Signal 0 delivers nothing and only tests for the process. Failure with EPERM means it exists
// under another user, so only ESRCH counts as gone.
static bool ProcessGone(uint32_t pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }
#endif

namespace {

constexpr uint32_t kIdRegister = 0x100;
constexpr uint32_t kFifoDepthRegister = 0x104;
constexpr uint32_t kFifoWidthRegister = 0x105;
// Largest access number, so the test number < failFrom passes for every number below it.
constexpr uint32_t kNoFault = 0xFFFFFFFFu;
constexpr uint32_t kMaxFaultReads = 16;

struct FaultRead {
    uint32_t block;
    uint32_t reg;
};

} // namespace

// The whole board is one plain block of bytes, so that it can live in shared memory.
struct SimBoard {
    uint8_t header[MIVEX_BASE_SERIAL_OFFSET]; // the base-module object as the driver sees it
    uint32_t serial;
    std::atomic<uint32_t> lock; // the board's own lock, so that a racing driver corrupts nothing here: its holder's pid
    uint32_t shared;
    uint32_t regs[SIM_BLOCKS][SIM_REGS];
    // Status reads left until the block reports ready: 0 is ready at once, SIM_NEVER is not
    // counted down.
    uint32_t readyAfter[SIM_BLOCKS];
    uint32_t directWords[2];
    uint32_t directCount;
    // Runs on when the log is cleared, because failFrom is an absolute number on this count.
    uint32_t accesses;
    uint32_t failFrom;
    uint32_t faultReadCount;
    FaultRead faultReads[kMaxFaultReads];
    uint32_t commandSize;
    uint32_t lastPid;
    // Accesses made in a row by lastPid, counted only while commandSize is not 0.
    uint32_t runLength;
    uint32_t interleavings;
    // Keeps counting past SIM_LOG_CAPACITY, so readers must clamp it before indexing log.
    uint32_t logCount;
    SimAccess log[SIM_LOG_CAPACITY];
};
// sim_base hands out the board's own address as the base-module object, so the serial must sit at
// the offset the interface fixes.
static_assert(offsetof(SimBoard, serial) == MIVEX_BASE_SERIAL_OFFSET, "serial at offset 48");

namespace {

// Spins this often between checks whether the holder still lives.
constexpr uint32_t kSpinsPerHolderCheck = 1u << 14;

// A process killed while holding the lock would stop every other process of a shared board,
// so a waiter takes the lock over from a holder that no longer exists.
class BoardLock {
public:
    // The const_cast lets functions that only read take a const board and still lock it. Taking
    // the lock twice in one thread spins forever, since the holder it waits for is alive.
    explicit BoardLock(const SimBoard *b) : lock_(const_cast<SimBoard *>(b)->lock) {
        const uint32_t self = CurrentPid();
        for (uint32_t spins = 1;; ++spins) {
            // Must be reset in each round: a failed exchange overwrites it with the pid it found,
            // and the lock would then be taken from a living holder.
            uint32_t holder = 0;
            if (lock_.compare_exchange_weak(holder, self, std::memory_order_acquire)) return;
            // The process check costs a system call, hence only every 16384th spin. The exchange
            // expects the dead holder's pid, so of several waiters just one takes over and the
            // others see a new holder.
            if (spins % kSpinsPerHolderCheck == 0 && holder != 0 && ProcessGone(holder) &&
                lock_.compare_exchange_strong(holder, self, std::memory_order_acquire))
                return;
        }
    }
    ~BoardLock() { lock_.store(0, std::memory_order_release); }

private:
    std::atomic<uint32_t> &lock_;
};

// Takes no lock and zeroes the lock word itself, so it is only for a board nobody else uses yet.
// Zero also means an empty log, no faults and all blocks ready.
void Reset(SimBoard *b, uint32_t serial) {
    std::memset(static_cast<void *>(b), 0, sizeof(SimBoard));
    b->serial = serial;
    b->failFrom = kNoFault;
    b->regs[SIM_MAIN_BLOCK][kIdRegister] = mivex::main_reg::kBlockId;
    b->regs[SIM_ADC_BLOCK][kIdRegister] = mivex::board_reg::kAdcBlockId;
    b->regs[SIM_ADC_BLOCK][kFifoWidthRegister] = SIM_FIFO_WIDTH;
    b->regs[SIM_ADC_BLOCK][kFifoDepthRegister] = SIM_FIFO_DEPTH;
}

void InitShared(void *view, uint32_t, const void *context) {
    SimBoard *b = static_cast<SimBoard *>(view);
    Reset(b, *static_cast<const uint32_t *>(context));
    // Set after Reset, which would wipe it.
    b->shared = 1;
}

bool ReadFails(const SimBoard *b, uint32_t block, uint32_t reg) {
    for (uint32_t i = 0; i < b->faultReadCount; ++i)
        if (b->faultReads[i].block == block && b->faultReads[i].reg == reg) return true;
    return false;
}

// The caller must hold the board lock, since the log and the run counters change together.
void Record(SimBoard *b, uint32_t cmd, const REG_ACCESS *r, uint32_t value) {
    const uint32_t pid = CurrentPid();
    if (b->commandSize != 0) {
        // With a command size of 3, a process that stops after 4 accesses leaves 4 % 3 = 1 and
        // counts as interleaved when another pid follows; after 6 accesses it does not. The run
        // length must be tested before it is reset for the new pid.
        if (pid != b->lastPid && b->runLength % b->commandSize != 0) ++b->interleavings;
        if (pid != b->lastPid) b->runLength = 0;
        ++b->runLength;
    }
    b->lastPid = pid;
    if (b->logCount < SIM_LOG_CAPACITY) b->log[b->logCount] = SimAccess{cmd, r->service, r->block, r->reg, value, pid};
    ++b->logCount;
}

// Returns STATUS_BAD_ARG without counting or logging when the board or record is null; other calls
// are numbered and logged, failed ones included.
MIVEX_STATUS MIVEX_CALL Entry(void *base, void *, uint32_t cmd, void *record) {
    SimBoard *b = static_cast<SimBoard *>(base);
    if (b == nullptr || record == nullptr) return STATUS_BAD_ARG;
    REG_ACCESS *r = static_cast<REG_ACCESS *>(record);
    BoardLock lock(b);
    const uint32_t number = b->accesses++;
    // Worked out before any indexing; each case below touches the arrays only when ok still holds.
    const bool inRange = r->block < SIM_BLOCKS && r->reg < SIM_REGS;
    bool ok = inRange && number < b->failFrom;
    switch (cmd) {
    case REGCMD_READ:
        ok = ok && !ReadFails(b, r->block, r->reg);
        if (ok) r->value = b->regs[r->block][r->reg];
        break;
    case REGCMD_WRITE:
        if (ok) b->regs[r->block][r->reg] = r->value;
        break;
    case REGCMD_STATUS:
        if (ok) {
            uint32_t &left = b->readyAfter[r->block];
            // With readyAfter at 2, the first status read leaves 1 and reports not ready, the
            // second leaves 0 and reports ready, as do later ones.
            if (left != 0 && left != SIM_NEVER) --left;
            // Bit 0 comes from the countdown alone; the other bits are those of register 0.
            r->value = (b->regs[r->block][0] & ~1u) | (left == 0 ? 1u : 0u);
        }
        break;
    case REGCMD_DIRECT:
        if (ok) {
            const REG_ACCESS_DIRECT *d = static_cast<const REG_ACCESS_DIRECT *>(record);
            b->directWords[0] = d->word0;
            b->directWords[1] = d->word1;
            ++b->directCount;
        }
        break;
    default:
        ok = false;
        break;
    }
    // A failed read is logged with the value the caller had put in the record.
    Record(b, cmd, r, r->value);
    return ok ? STATUS_OK : STATUS_FAILED;
}

// Per process: which shared mapping holds which board.
struct SharedSlot {
    SimBoard *board;
    mivex::platform::SharedMemory *memory;
};
// A null board marks a free slot, so one process can hold at most eight shared boards open.
SharedSlot g_shared[8];

} // namespace

extern "C" {

SimBoard *sim_create(uint32_t serial) {
    // Raw storage without a constructor call, filled by Reset; sim_destroy returns it with the
    // matching operator delete.
    SimBoard *b = static_cast<SimBoard *>(::operator new(sizeof(SimBoard), std::nothrow));
    if (b != nullptr) Reset(b, serial);
    return b;
}

SimBoard *sim_open_shared(const char *name, uint32_t serial, int *created) {
    for (SharedSlot &slot : g_shared) {
        // The free slot is found before anything is mapped, so with a full table the call returns
        // null and has nothing to undo.
        if (slot.board != nullptr) continue;
        auto *memory = new (std::nothrow) mivex::platform::SharedMemory;
        if (memory == nullptr) return nullptr;
        bool made = false;
        if (!memory->Open(name, sizeof(SimBoard), InitShared, &serial, &made)) {
            delete memory;
            return nullptr;
        }
        if (created != nullptr) *created = made ? 1 : 0;
        slot = SharedSlot{static_cast<SimBoard *>(memory->View()), memory};
        return slot.board;
    }
    return nullptr;
}

void sim_destroy(SimBoard *board) {
    if (board == nullptr) return;
    // The table is searched first because a shared board lives in a mapping owned by its
    // SharedMemory and must not reach operator delete.
    for (SharedSlot &slot : g_shared) {
        if (slot.board == board) {
            delete slot.memory;
            slot = SharedSlot{nullptr, nullptr};
            return;
        }
    }
    ::operator delete(board);
}

void *sim_base(SimBoard *board) { return board; }
SimBoard *sim_of_base(void *object) { return static_cast<SimBoard *>(object); }
MIVEX_BASE_ENTRY sim_entry(void) { return Entry; }

// An index out of range gives 0, which looks the same as a register holding 0.
uint32_t sim_get(const SimBoard *board, uint32_t block, uint32_t reg) {
    if (block >= SIM_BLOCKS || reg >= SIM_REGS) return 0;
    BoardLock lock(board);
    return board->regs[block][reg];
}

void sim_set(SimBoard *board, uint32_t block, uint32_t reg, uint32_t value) {
    if (block >= SIM_BLOCKS || reg >= SIM_REGS) return;
    BoardLock lock(board);
    board->regs[block][reg] = value;
}

void sim_set_block_id(SimBoard *board, uint32_t block, uint32_t id) { sim_set(board, block, kIdRegister, id); }

// Takes the lock once per register, so another process may briefly see the new width with the old
// depth.
void sim_set_fifo(SimBoard *board, uint32_t block, uint32_t widthBits, uint32_t depthWords) {
    sim_set(board, block, kFifoWidthRegister, widthBits);
    sim_set(board, block, kFifoDepthRegister, depthWords);
}

// Both default IDs are cleared before the new ones are set, so swapping works: main 1 and ADC 0
// end up with one ID each. If both name the same block, the ADC ID is written last and stays.
void sim_place_blocks(SimBoard *board, uint32_t mainBlock, uint32_t adcBlock, uint32_t fifoWidth, uint32_t fifoDepth) {
    sim_set_block_id(board, SIM_MAIN_BLOCK, 0);
    sim_set_block_id(board, SIM_ADC_BLOCK, 0);
    if (mainBlock != SIM_NEVER) sim_set_block_id(board, mainBlock, mivex::main_reg::kBlockId);
    if (adcBlock != SIM_NEVER) {
        sim_set_block_id(board, adcBlock, mivex::board_reg::kAdcBlockId);
        sim_set_fifo(board, adcBlock, fifoWidth, fifoDepth);
    }
}

void sim_set_ready_after(SimBoard *board, uint32_t block, uint32_t reads) {
    if (block >= SIM_BLOCKS) return;
    BoardLock lock(board);
    board->readyAfter[block] = reads;
}

// Both words and the count are read under one lock, so they belong to the same access.
uint32_t sim_direct_words(const SimBoard *board, uint32_t words[2]) {
    BoardLock lock(board);
    words[0] = board->directWords[0];
    words[1] = board->directWords[1];
    return board->directCount;
}

uint32_t sim_log_count(const SimBoard *board) {
    BoardLock lock(board);
    return board->logCount;
}

// The pointer leads into the board itself: it must not be used after sim_destroy, and new accesses
// after sim_log_clear overwrite the entry.
const SimAccess *sim_log_at(const SimBoard *board, uint32_t index) {
    BoardLock lock(board);
    return index < board->logCount && index < SIM_LOG_CAPACITY ? &board->log[index] : nullptr;
}

void sim_log_clear(SimBoard *board) {
    BoardLock lock(board);
    board->logCount = 0;
}

// Looks only at stored entries, so accesses beyond the log's capacity are not found.
uint32_t sim_count(const SimBoard *board, uint32_t cmd, uint32_t block, uint32_t reg) {
    BoardLock lock(board);
    uint32_t n = 0;
    const uint32_t end = board->logCount < SIM_LOG_CAPACITY ? board->logCount : SIM_LOG_CAPACITY;
    for (uint32_t i = 0; i < end; ++i) {
        const SimAccess &a = board->log[i];
        if (a.cmd == cmd && a.block == block && a.reg == reg) ++n;
    }
    return n;
}

void sim_fail_read(SimBoard *board, uint32_t block, uint32_t reg) {
    BoardLock lock(board);
    // Once 16 reads are registered, further ones are ignored; a register named twice uses two
    // places.
    if (board->faultReadCount < kMaxFaultReads) board->faultReads[board->faultReadCount++] = FaultRead{block, reg};
}

void sim_fail_from(SimBoard *board, uint32_t n) {
    BoardLock lock(board);
    // With 10 accesses made and n = 2, accesses 10 and 11 still work and number 12 is the first to
    // fail.
    board->failFrom = board->accesses + n;
}

void sim_clear_faults(SimBoard *board) {
    BoardLock lock(board);
    board->failFrom = kNoFault;
    board->faultReadCount = 0;
}

// Starts a fresh count; clearing lastPid and runLength keeps earlier accesses from being taken for
// a broken command.
void sim_set_command_size(SimBoard *board, uint32_t accesses) {
    BoardLock lock(board);
    board->commandSize = accesses;
    board->runLength = 0;
    board->lastPid = 0;
    board->interleavings = 0;
}

uint32_t sim_interleavings(const SimBoard *board) {
    BoardLock lock(board);
    return board->interleavings;
}

} // extern "C"
