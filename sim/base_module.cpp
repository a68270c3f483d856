// The simulated board behind the base-module interface. Options, separated by commas:
//   serial=N  shared=NAME  name=TEXT  main-block=N|none  adc-block=N|none
//   fifo-width=BITS  fifo-depth=WORDS
// Block options place the main block (ID 1) and the ADC block (ID 0x5D); a shared board that
// another process made keeps its layout.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mivex/base.h"
#include "sim_board.h"

namespace {

// Same value as the one sim_place_blocks tests for, so a parsed "none" reaches it without
// translation.
constexpr uint32_t kNoBlock = SIM_NEVER;

// The initial values stand for whatever options the text leaves out. Parse writes into the fields
// as it goes, so after a failed parse the struct may be half filled and must be dropped.
struct SimOptions {
    uint32_t serial = 0x1001;
    std::string shared;
    std::string name = "SIMBASE";
    uint32_t mainBlock = SIM_MAIN_BLOCK;
    uint32_t adcBlock = SIM_ADC_BLOCK;
    uint32_t fifoWidth = SIM_FIFO_WIDTH;
    uint32_t fifoDepth = SIM_FIFO_DEPTH;
};

// Base 0 lets strtoull take decimal, 0x hexadecimal and leading-zero octal, so "010" gives 8. A
// leading sign is turned away first, because strtoull would accept it and wrap a negative value
// into a large unsigned one.
bool Number(const std::string &text, uint32_t *out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    // strtoull reports overflow through errno but never clears it, so an old error would spoil a
    // good number.
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // Parsing in 64 bits makes 0x100000000 visibly too large instead of cutting it to 0; the test
    // on end rejects trailing text as in "12x".
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool Block(const std::string &text, uint32_t *out) {
    if (text == "none") {
        *out = kNoBlock;
        return true;
    }
    // An index of 16 or more is already stored in *out when the range test fails, so the result
    // must be checked before *out is used.
    return Number(text, out) && *out < SIM_BLOCKS;
}

bool Name(const std::string &text, std::string *out, size_t limit) {
    if (text.empty() || text.size() > limit) return false;
    *out = text;
    return true;
}

// The lambdas capture nothing, so they convert to the plain function pointer in apply.
struct OptionEntry {
    const char *key;
    const char *what; // what the value must be, for the message
    bool (*apply)(SimOptions *, const std::string &);
};

// A new option needs only a row here and a field in SimOptions. The limits quoted in the message
// texts are written by hand and must follow SIM_BLOCKS and MIVEX_BASE_NAME_SIZE.
const OptionEntry kOptions[] = {
    {"serial", "a 32-bit number", [](SimOptions *o, const std::string &v) { return Number(v, &o->serial); }},
    {"shared", "a name", [](SimOptions *o, const std::string &v) { return Name(v, &o->shared, 200); }},
    {"name", "a name of 1 to 31 characters",
     [](SimOptions *o, const std::string &v) { return Name(v, &o->name, MIVEX_BASE_NAME_SIZE - 1); }},
    {"main-block", "a block index 0 to 15 or 'none'",
     [](SimOptions *o, const std::string &v) { return Block(v, &o->mainBlock); }},
    {"adc-block", "a block index 0 to 15 or 'none'",
     [](SimOptions *o, const std::string &v) { return Block(v, &o->adcBlock); }},
    {"fifo-width", "a width in bits", [](SimOptions *o, const std::string &v) { return Number(v, &o->fifoWidth); }},
    {"fifo-depth", "a depth in FIFO words",
     [](SimOptions *o, const std::string &v) { return Number(v, &o->fifoDepth); }},
};

// The option text into o; on a bad option its message, else empty.
std::string Parse(const char *text, SimOptions *o) {
    const std::string all = text == nullptr ? std::string() : std::string(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(start, end - start);
        start = end + 1;
        // Empty items are skipped: "serial=5,,name=A" yields items at offsets 0, 9 and 10, and the
        // one at 9 is dropped.
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const OptionEntry *entry = nullptr;
        for (const OptionEntry &e : kOptions)
            if (key == e.key) entry = &e;
        if (entry == nullptr) return "unknown simulator option '" + key + "'";
        // The test for a missing '=' must come first: npos + 1 wraps to 0, and the whole item
        // would be passed as the value.
        if (eq == std::string::npos || !entry->apply(o, item.substr(eq + 1)))
            return "simulator option '" + key + "' needs " + entry->what;
    }
    return std::string();
}

MIVEX_STATUS Refuse(MIVEX_BASE_MODULE *out, MIVEX_STATUS status, const std::string &message) {
    std::snprintf(out->message, sizeof out->message, "%s", message.c_str());
    return status;
}

} // namespace

extern "C" {

MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL mivex_base_open(const char *options, MIVEX_BASE_MODULE *out) {
    if (out == nullptr) return STATUS_BAD_ARG;
    // The caller's size tells how much memory may be written, so it is checked before anything is
    // stored, the message included.
    if (out->size < sizeof(MIVEX_BASE_MODULE)) return STATUS_BUF_TOO_SMALL;
    // Clearing starts behind the size field, so the caller's size survives and a refused open
    // leaves object and entry zeroed.
    std::memset(reinterpret_cast<char *>(out) + sizeof out->size, 0, sizeof(MIVEX_BASE_MODULE) - sizeof out->size);
    SimOptions o;
    const std::string problem = Parse(options, &o);
    if (!problem.empty()) return Refuse(out, STATUS_BAD_ARG, problem);
    // Stays 1 for a private board, which is new each time; only sim_open_shared can set it to 0.
    int created = 1;
    SimBoard *board = o.shared.empty() ? sim_create(o.serial) : sim_open_shared(o.shared.c_str(), o.serial, &created);
    if (board == nullptr) {
        return Refuse(out, STATUS_NO_MEMORY,
                      o.shared.empty() ? "cannot create the simulated board"
                                       : "cannot open the shared simulated board '" + o.shared + "'");
    }
    if (created != 0) sim_place_blocks(board, o.mainBlock, o.adcBlock, o.fifoWidth, o.fifoDepth);
    out->object = sim_base(board);
    out->entry = sim_entry();
    std::snprintf(out->name, sizeof out->name, "%s", o.name.c_str());
    return STATUS_OK;
}

MIVEX_EXPORT void MIVEX_CALL mivex_base_close(void *object) { sim_destroy(sim_of_base(object)); }

} // extern "C"
