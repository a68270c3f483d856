// The command layer through SIDE_entry on the simulated board: a submodule is created, attached,
// bound and captured, then random service commands with random record bytes and a few side
// commands run against it. Every record lies in a zeroed area larger than any record; a command
// must not write past its own record, and every status must be one of the library's.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "mivex/abi.h"
#include "sim_board.h"

namespace {

// Whatever lies behind a record is guard: even the largest leaves 1024 - 520 = 504 bytes to catch
// a stray write.
constexpr size_t kRecordArea = 1024; // the largest record, SettingsFileArgs, has 520 bytes
// Not zero, so that a stray zero is noticed. A stray byte equal to the guard itself would go
// unseen.
constexpr uint8_t kGuard = 0xA5;

struct RecordSize {
    uint32_t code;
    uint32_t size;
};

// Bytes of the record each command may read or write; codes not listed take a 32-bit word.
constexpr RecordSize kRecordSizes[] = {
    {SRVCMD_CAPTURE, 8},
    {SRVCMD_RELEASE, 0},
    {SRVCMD_FREE, 0},
    {ADC_SET_GAIN, sizeof(AdcChanValue)},
    {ADC_GET_GAIN, sizeof(AdcChanValue)},
    {ADC_SET_INPRANGE, sizeof(AdcChanValue)},
    {ADC_GET_INPRANGE, sizeof(AdcChanValue)},
    {ADC_SET_BIAS, sizeof(AdcChanValue)},
    {ADC_GET_BIAS, sizeof(AdcChanValue)},
    {ADC_SET_RATE, sizeof(double)},
    {ADC_GET_RATE, sizeof(double)},
    {ADC_SET_CLKMODE, sizeof(AdcClkMode)},
    {ADC_GET_CLKMODE, sizeof(AdcClkMode)},
    {ADC_SET_SYNCMODE, sizeof(AdcSyncMode)},
    {ADC_GET_SYNCMODE, sizeof(AdcSyncMode)},
    {ADC_SET_STARTMODE, sizeof(MivexStartMode)},
    {ADC_GET_STARTMODE, sizeof(MivexStartMode)},
    {ADC_SET_DELAYCNT, sizeof(AdcCounter)},
    {ADC_GET_DELAYCNT, sizeof(AdcCounter)},
    {ADC_SET_ACQCNT, sizeof(AdcCounter)},
    {ADC_GET_ACQCNT, sizeof(AdcCounter)},
    {ADC_SET_SKIPCNT, sizeof(AdcCounter)},
    {ADC_GET_SKIPCNT, sizeof(AdcCounter)},
    {ADC_SET_INPRESIST, sizeof(AdcChanValue)},
    {ADC_GET_INPRESIST, sizeof(AdcChanValue)},
    {ADC_SET_DCCOUPLING, sizeof(AdcChanValue)},
    {ADC_GET_DCCOUPLING, sizeof(AdcChanValue)},
    {ADC_RESERVED_A20, 0},
    {ADC_RESERVED_A21, 0},
    {ADC_RESERVED_A22, 0},
    {ADC_RESERVED_A23, 0},
    {ADC_RESERVED_A24, 0},
    {ADC_RESERVED_A25, 0},
    {ADC_SET_GAINTUNING, sizeof(AdcChanValue)},
    {ADC_GET_GAINTUNING, sizeof(AdcChanValue)},
    {ADC_SET_CHANOPTION, sizeof(AdcChanValue)},
    {ADC_GET_CHANOPTION, sizeof(AdcChanValue)},
    {ADC_EXEC_OPTION, 0},
    {ADC_SET_PRETRIGMODE, sizeof(AdcPretrigMode)},
    {ADC_GET_PRETRIGMODE, sizeof(AdcPretrigMode)},
    {ADC_SET_REALOPTION_A, sizeof(double)},
    {ADC_GET_REALOPTION_A, sizeof(double)},
    {ADC_GET_CONFIG, sizeof(AdcConfig)},
    {ADC_WRITE_SETTINGS, sizeof(SettingsFileArgs)},
    {ADC_READ_SETTINGS, sizeof(SettingsFileArgs)},
    {ADC_SET_SPECIFIC, sizeof(AdcSpecific)},
    {ADC_GET_SPECIFIC, sizeof(AdcSpecific)},
    {ADC_SET_REALOPTION_B, sizeof(double)},
    {ADC_GET_REALOPTION_B, sizeof(double)},
    {ADC_SET_TITLEMODE, sizeof(AdcTitleMode)},
    {ADC_GET_TITLEMODE, sizeof(AdcTitleMode)},
    {ADC_SET_INPFILTER, sizeof(AdcChanValue)},
    {ADC_GET_INPFILTER, sizeof(AdcChanValue)},
    {ADC_SET_ALLPARAMS, sizeof(AdcAllParams)},
    {ADC_GET_ALLPARAMS, sizeof(AdcAllParams)},
    {ADC_INIT_PAGES, sizeof(PropPagesArgs)},
    {ADC_PULSE_CTRLBIT1, 0},
    {ADC_SET_DIRECT, sizeof(AdcDirectArgs)},
};

// Decides where the guard starts. A size too small in the table reports a proper write as an
// overrun, and one too large hides a real one, so a command whose record isn't 4 bytes long needs
// an entry.
uint32_t RecordSizeOf(uint32_t code) {
    for (const RecordSize &r : kRecordSizes) {
        if (r.code == code) return r.size;
    }
    return sizeof(uint32_t);
}

// A status counts as the library's own when its name lookup has a name for it, so new codes need
// no change here.
bool KnownStatus(MIVEX_STATUS s) { return std::strcmp(mivex_status_name(s), "STATUS_UNKNOWN") != 0; }

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

class Session {
public:
    // One board for the whole run (it is large); each input gets a fresh submodule on it.
    Session() : board_(Board()) { sim_log_clear(board_); }
    // Also covers an Open that failed halfway: once a module exists it is deleted, bound or not.
    ~Session() {
        if (module_ != nullptr) SIDE_entry(module_, nullptr, SIDECMD_DELETE, nullptr);
    }
    // Two sessions holding the same module would delete it twice.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Creates, attaches, binds and captures a submodule; false when the library refuses.
    bool Open() {
        // The cast makes the sign decide: codes with the top bit set are failures.
        if (static_cast<int32_t>(SIDE_initAuto(&module_, nullptr, nullptr, 0)) < 0 || module_ == nullptr) {
            // Cleared so that the destructor doesn't send a delete to a module that was never
            // properly made.
            module_ = nullptr;
            return false;
        }
        SIDE_ATTACH attach{};
        attach.base = sim_base(board_);
        attach.entry = sim_entry();
        std::strcpy(attach.baseName, "FUZZBASE");
        if (SIDE_entry(module_, nullptr, SIDECMD_ATTACH, &attach) != STATUS_OK) return false;
        // There is room for one service entry, and a submodule that lists none can't be used here.
        SIDE_SRVLIST list{1, 0, entries_};
        if (SIDE_entry(module_, nullptr, SIDECMD_GET_SERVICES, &list) != STATUS_OK || list.count == 0) return false;
        // The number the service will answer to. The capture below and ServiceCommand both build
        // their handles with 3, so the three places must agree.
        entries_[0].number = 3;
        if (SIDE_entry(module_, nullptr, SIDECMD_SET_SERVICES, &list) != STATUS_OK) return false;
        // Two words, the 8 bytes that the size table gives for the capture record.
        uint32_t captured[2] = {};
        return Command(MIVEX_HANDLE(3, 0), SRVCMD_CAPTURE, captured) == STATUS_OK;
    }

    MIVEX_STATUS Command(uint32_t handle, uint32_t code, void *arg) {
        SIDE_CTRL ctrl{handle, 0, code, arg};
        return SIDE_entry(module_, nullptr, SIDECMD_SERVICE_CTRL, &ctrl);
    }

    void *Module() const { return module_; }

private:
    static SimBoard *Board() {
        // A function static, made on first use and kept for the life of the process. The process
        // id in the serial sets parallel fuzzing processes apart.
        static SimBoard *const board = sim_create(0x7E000000u + static_cast<uint32_t>(getpid()));
        return board;
    }

    SimBoard *board_;
    void *module_ = nullptr;
    SIDE_SRVENTRY entries_[1] = {};
};

// Settings commands get a file in the scratch folder: outside input never picks the path.
void PointAtScratchFile(SettingsFileArgs *args, uint8_t which) {
    // Only four file names exist, so a read often meets what an earlier write left behind: a value
    // of 6 picks settings2.ini.
    const std::string path = fuzz::ScratchDir() + "/settings" + std::to_string(which % 4) + ".ini";
    std::snprintf(args->path, sizeof args->path, "%s", path.c_str());
    // The section name is raw input and may lack a terminator; this one stops string reads at the
    // end of the field.
    args->section[sizeof args->section - 1] = '\0';
}

void ServiceCommand(Session &session, FuzzedDataProvider &in) {
    // Aligned to 8 because records with doubles and pointers are laid over these bytes.
    alignas(8) static uint8_t area[kRecordArea];
    alignas(8) static uint8_t target[kRecordArea]; // what AdcSpecific's pointer points at
    uint32_t code;
    // Six of the eight values pick from the 0xA00 to 0xA90 range, where most inputs are worth
    // spending; one picks a low code and one any 32-bit value.
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
        code = in.ConsumeIntegralInRange<uint32_t>(0, 8);
        break;
    case 1:
        code = in.ConsumeIntegral<uint32_t>();
        break;
    default:
        code = in.ConsumeIntegralInRange<uint32_t>(0xA00, 0xA90);
        break;
    }
    const uint32_t mode = in.ConsumeIntegralInRange<uint32_t>(0, 3);
    // The bound service 3 in 15 of 16 cases, otherwise any number from 0 to 63 to exercise lookups
    // that may fail.
    const uint32_t service =
        in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegralInRange<uint32_t>(0, 63) : 3;
    // The mask keeps random bits off bits 16 to 21, 23 and 24, so those hold just what
    // MIVEX_HANDLE put there while the other bits are noise.
    const uint32_t handle = MIVEX_HANDLE(service, mode) | (in.ConsumeIntegral<uint32_t>() & 0xFE40FFFFu);

    const uint32_t size = RecordSizeOf(code);
    // The order builds the layout: guard everywhere, then zeros over the record, then the input's
    // bytes. With an 8-byte record and 3 bytes drawn, bytes 0 to 2 are input, 3 to 7 zero and 8 to
    // 1023 guard.
    std::memset(area, kGuard, sizeof area);
    std::memset(target, 0, sizeof target);
    // Never longer than the record, so the input itself can't disturb the guard.
    const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, size));
    std::memset(area, 0, size);
    std::copy(bytes.begin(), bytes.end(), area);
    // Has to follow the copy, which would otherwise put a path from the input back in place.
    if (code == ADC_WRITE_SETTINGS || code == ADC_READ_SETTINGS) {
        PointAtScratchFile(reinterpret_cast<SettingsFileArgs *>(area), bytes.empty() ? 0 : bytes[0]);
    }
    if (code == ADC_SET_SPECIFIC || code == ADC_GET_SPECIFIC) {
        // A pointer made of input bytes would crash the process through the harness's own doing,
        // so it is replaced with a real buffer.
        reinterpret_cast<AdcSpecific *>(area)->value = target;
    }

    // One call in 32 passes no record at all.
    const MIVEX_STATUS s = session.Command(handle, code, in.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : area);
    FUZZ_CHECK(KnownStatus(s), "code " + Hex(code) + " returned " + Hex(s));
    // Starts at the record's end, so a command with no record (size 0) may not change a single
    // byte.
    for (size_t i = size; i < sizeof area; ++i) {
        FUZZ_CHECK(area[i] == kGuard, "code " + Hex(code) + " wrote byte " + std::to_string(i) + " of its record");
    }
}

void SideCommand(Session &session, FuzzedDataProvider &in) {
    alignas(8) static uint8_t info[SIDE_INFO_MIN_SIZE + 64];
    // Goes beyond the named commands at both ends, so unknown codes reach the default case.
    const int32_t cmd = in.ConsumeIntegralInRange<int32_t>(-2, 50);
    switch (cmd) {
    case SIDECMD_ATTACH:
    case SIDECMD_DELETE:
    case SIDECMD_SERVICE_CTRL:
    case SIDECMD_SET_SERVICES:
        return; // they change what the session holds; driven by the session itself
    case SIDECMD_GET_INFO: {
        std::memset(info, kGuard, sizeof info);
        // The size is placed in the record's first four bytes, where the command finds it, and
        // ranges from 0 to 64 bytes above the minimum.
        const uint32_t declared = in.ConsumeIntegralInRange<uint32_t>(0, sizeof info);
        std::memcpy(info, &declared, sizeof declared);
        SIDE_INFO_ARGS args{reinterpret_cast<SIDE_INFO *>(info)};
        SIDE_entry(session.Module(), nullptr, cmd, &args);
        // Below the minimum size only the four size bytes are exempt from the check. From the
        // minimum up, the declared length is: at 10 bytes above it, the last 54 bytes must still
        // be guard.
        const size_t end = declared < SIDE_INFO_MIN_SIZE ? sizeof declared : declared;
        for (size_t i = end; i < sizeof info; ++i)
            FUZZ_CHECK(info[i] == kGuard, "side 4 wrote byte " + std::to_string(i));
        return;
    }
    case SIDECMD_CHECK_STRING: {
        const std::string text = in.ConsumeRandomLengthString(16);
        SIDE_STRING_ARGS args{0, text.c_str()};
        SIDE_entry(session.Module(), nullptr, cmd, &args);
        return;
    }
    case SIDECMD_GET_COUNT: {
        uint32_t count = 0;
        SIDE_COUNT args{0, in.ConsumeIntegral<uint32_t>(), &count};
        SIDE_entry(session.Module(), nullptr, cmd, &args);
        return;
    }
    case SIDECMD_GET_VERSION: {
        SIDE_VERSION version{};
        SIDE_VERSION_ARGS args{&version};
        SIDE_entry(session.Module(), nullptr, cmd, &args);
        return;
    }
    case SIDECMD_GET_SERVICES: {
        SIDE_SRVENTRY entries[2] = {};
        // The room offered never exceeds the two entries behind the pointer; 0 tries a list that
        // can hold nothing.
        SIDE_SRVLIST list{in.ConsumeIntegralInRange<uint32_t>(0, 2), 0, entries};
        SIDE_entry(session.Module(), nullptr, cmd, in.ConsumeBool() ? &list : nullptr);
        return;
    }
    case SIDECMD_HAS_SERVICE_CMD: {
        SIDE_HASCMD args{in.ConsumeIntegralInRange<uint32_t>(0, 4), 0, in.ConsumeIntegral<uint32_t>()};
        SIDE_entry(session.Module(), nullptr, cmd, &args);
        return;
    }
    default: {
        // Commands without a case of their own get a small zeroed record, and their status is
        // checked as for service commands.
        alignas(8) uint8_t none[16] = {};
        const MIVEX_STATUS s = SIDE_entry(session.Module(), nullptr, cmd, none);
        FUZZ_CHECK(KnownStatus(s), "side command " + std::to_string(cmd) + " returned " + Hex(s));
        return;
    }
    }
}

} // namespace

// Runs up to 64 commands on one session, so later ones meet the state earlier ones left; the
// session's destructor then deletes the submodule. The loop also stops when the input is used up,
// as the provider would from then on return only fixed values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    Session session;
    if (!session.Open()) return 0;
    for (int n = 0; n < 64 && in.remaining_bytes() > 0; ++n) {
        // One command in eight is a side command, the rest go to the service.
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
            SideCommand(session, in);
        } else {
            ServiceCommand(session, in);
        }
    }
    return 0;
}
