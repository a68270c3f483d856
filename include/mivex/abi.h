/* The binary contract of the WYNMivex submodule driver: exports, status codes, command codes
 * and every record that crosses the library boundary. Hosts, property-page libraries, tests
 * and tools include this header and nothing else of the driver.
 *
 * All records are byte-packed and little-endian; pointers are 32 bits wide. Compiles as C99
 * and as C++17. */
#ifndef MIVEX_ABI_H
#define MIVEX_ABI_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN64) || defined(__x86_64__) || defined(__aarch64__) || (defined(UINTPTR_MAX) && UINTPTR_MAX > 0xFFFFFFFFu)
#error "WYNMivex is a 32-bit library: its records carry 32-bit pointers. Build with g++ -m32 or the i686 mingw-w64 toolchain."
#endif

#if defined(_WIN32)
/* Both sides must agree on who clears the stack, so the convention is spelled out instead of left
   to the compiler's default. The same macro stands on the exports and on the function-pointer
   types below; change one without the other and calls corrupt the stack. */
#define MIVEX_CALL __cdecl
#define MIVEX_EXPORT __declspec(dllexport)
#else
#define MIVEX_CALL __attribute__((cdecl))
/* Keeps the export visible even in a library that is built with hidden default visibility. */
#define MIVEX_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define MIVEX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
/* Two steps are needed because ## does not expand its operands. Pasting in one step would glue on
   the literal text __LINE__, and every assertion would then define the same typedef name. */
#define MIVEX_STATIC_ASSERT_CAT2(a, b) a##b
#define MIVEX_STATIC_ASSERT_CAT(a, b) MIVEX_STATIC_ASSERT_CAT2(a, b)
/* C99 has no static_assert, so a false condition asks for an array of size -1, which the compiler
   rejects, while a true one costs only an unused type name. The message is dropped in C. Names
   differ by line number alone, so keep to one assertion per line. */
#define MIVEX_STATIC_ASSERT(cond, msg) \
    typedef char MIVEX_STATIC_ASSERT_CAT(mivex_static_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

/* Stops the build when padding or an edited field changes a record's size; the C++ message reads,
   for example, "SIDE_PARAM size". */
#define MIVEX_LAYOUT(type, size) MIVEX_STATIC_ASSERT(sizeof(type) == (size), #type " size")
/* Catches what the size check cannot: swapping two uint32_t fields leaves sizeof unchanged but
   moves both offsets. */
#define MIVEX_AT(type, field, off) MIVEX_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

/* Unsigned, yet the init exports also use it to return a submodule type. Callers therefore cast it
   to int32_t and take a negative value as failure: 0xC0000402 becomes -1073740798. */
typedef uint32_t MIVEX_STATUS;

/* ---- Status codes ---------------------------------------------------------------------- */
#define STATUS_OK             0x00000000u
/* Success is not only zero. Test the two top bits instead of comparing with STATUS_OK: 0x00030000
   & 0xC0000000 is 0, so this is no error. */
#define STATUS_SIDE_OK        0x00030000u
/* Only one of the two top bits is set, so the client's Status::ok() accepts it: 0x40000401 &
   0xC0000000 gives 0x40000000, not 0xC0000000. */
#define STATUS_NOTE_NO_MASTER 0x40000401u
/* From here down both top bits are set, which makes each code an error for Status::ok() and a
   negative number as int32_t. */
#define STATUS_NOT_IN_MODE    0xC000010Au
#define STATUS_BAD_ARG        0xC0000402u
/* Submodule::Services() does not take this as final: if the returned count exceeds its capacity,
   it allocates that many entries and asks again. */
#define STATUS_BUF_TOO_SMALL  0xC0000403u
#define STATUS_BAD_SIDE_CMD   0xC0000406u
#define STATUS_FAILED         0xC000040Au
#define STATUS_NO_FIT         0xC000040Cu
#define STATUS_UNSUPPORTED    0xC000040Du
#define STATUS_BAD_CHANNEL    0xC0000A00u
#define STATUS_NO_MEMORY      0xC0030400u
#define STATUS_EMPTY_STRING   0xC0030408u

/* ---- Status names, for hosts and tools ---------------------------------------------------- */
static inline const char *mivex_status_name(MIVEX_STATUS status)
{
    switch (status) {
    case STATUS_OK: return "STATUS_OK";
    case STATUS_SIDE_OK: return "STATUS_SIDE_OK";
    case STATUS_NOTE_NO_MASTER: return "STATUS_NOTE_NO_MASTER";
    case STATUS_NOT_IN_MODE: return "STATUS_NOT_IN_MODE";
    case STATUS_BAD_ARG: return "STATUS_BAD_ARG";
    case STATUS_BUF_TOO_SMALL: return "STATUS_BUF_TOO_SMALL";
    case STATUS_BAD_SIDE_CMD: return "STATUS_BAD_SIDE_CMD";
    case STATUS_FAILED: return "STATUS_FAILED";
    case STATUS_NO_FIT: return "STATUS_NO_FIT";
    case STATUS_UNSUPPORTED: return "STATUS_UNSUPPORTED";
    case STATUS_BAD_CHANNEL: return "STATUS_BAD_CHANNEL";
    case STATUS_NO_MEMORY: return "STATUS_NO_MEMORY";
    case STATUS_EMPTY_STRING: return "STATUS_EMPTY_STRING";
    default: return "STATUS_UNKNOWN";
    }
}

/* ---- Side commands (SIDE_entry) -------------------------------------------------------- */
#define SIDECMD_ATTACH          0
#define SIDECMD_DELETE          1
#define SIDECMD_GET_INFO        4
#define SIDECMD_CHECK_STRING    5
#define SIDECMD_GET_COUNT       7
#define SIDECMD_GET_VERSION     8
#define SIDECMD_SERVICE_CTRL    11
#define SIDECMD_SET_SERVICES    14
#define SIDECMD_GET_SERVICES    15
#define SIDECMD_HAS_SERVICE_CMD 18
#define SIDECMD_COUNT           47

/* ---- Register-access commands of the base entry function -------------------------------- */
#define REGCMD_STATUS 0 /* REG_ACCESS with register 0: the block's status word */
#define REGCMD_DIRECT 1 /* REG_ACCESS_DIRECT: two words handed to the block */
#define REGCMD_READ   2
#define REGCMD_WRITE  6

/* ---- Packed service handle: service number in bits 16-21, capture mode in bits 23-24 ---- */
#define MIVEX_HANDLE(service, mode) ((((uint32_t)(service) & 0x3Fu) << 16) | (((uint32_t)(mode) & 3u) << 23))
#define MIVEX_HANDLE_SERVICE(h)     (((uint32_t)(h) >> 16) & 0x3Fu)
#define MIVEX_HANDLE_MODE(h)        (((uint32_t)(h) >> 23) & 3u)

/* ---- Framework service commands ---------------------------------------------------------- */
#define SRVCMD_CAPTURE          1
#define SRVCMD_RELEASE          2
#define SRVCMD_FREE             3
#define SRVCMD_GET_INSTANCEINFO 4

/* ---- ADC commands ------------------------------------------------------------------------ */
#define ADC_SET_CHANMASK       0xA00u
#define ADC_GET_CHANMASK       0xA01u
#define ADC_SET_GAIN           0xA02u
#define ADC_GET_GAIN           0xA03u
#define ADC_SET_INPRANGE       0xA04u
#define ADC_GET_INPRANGE       0xA05u
#define ADC_SET_BIAS           0xA06u
#define ADC_GET_BIAS           0xA07u
#define ADC_SET_FORMAT         0xA08u
#define ADC_GET_FORMAT         0xA09u
#define ADC_SET_RATE           0xA0Au
#define ADC_GET_RATE           0xA0Bu
#define ADC_SET_CLKMODE        0xA0Cu
#define ADC_GET_CLKMODE        0xA0Du
#define ADC_SET_SYNCMODE       0xA0Eu
#define ADC_GET_SYNCMODE       0xA0Fu
#define ADC_SET_MASTER         0xA10u
#define ADC_GET_MASTER         0xA11u
#define ADC_SET_STARTMODE      0xA12u
#define ADC_GET_STARTMODE      0xA13u
#define ADC_SET_DELAYCNT       0xA14u
#define ADC_GET_DELAYCNT       0xA15u
#define ADC_SET_ACQCNT         0xA16u
#define ADC_GET_ACQCNT         0xA17u
#define ADC_SET_SKIPCNT        0xA18u
#define ADC_GET_SKIPCNT        0xA19u
#define ADC_SET_INPRESIST      0xA1Au
#define ADC_GET_INPRESIST      0xA1Bu
#define ADC_SET_DCCOUPLING     0xA1Cu
#define ADC_GET_DCCOUPLING     0xA1Du
#define ADC_SET_CTRLFLAG       0xA1Eu
#define ADC_GET_CTRLFLAG       0xA1Fu
#define ADC_RESERVED_A20       0xA20u
#define ADC_RESERVED_A21       0xA21u
#define ADC_RESERVED_A22       0xA22u
#define ADC_RESERVED_A23       0xA23u
#define ADC_RESERVED_A24       0xA24u
#define ADC_RESERVED_A25       0xA25u
#define ADC_SET_GAINTUNING     0xA26u
#define ADC_GET_GAINTUNING     0xA27u
#define ADC_SET_REG9CODE       0xA28u
#define ADC_GET_REG9CODE       0xA29u
#define ADC_SET_CHANOPTION     0xA2Au
#define ADC_GET_CHANOPTION     0xA2Bu
#define ADC_SET_INTOPTION      0xA2Cu
#define ADC_GET_INTOPTION      0xA2Du
#define ADC_EXEC_OPTION        0xA2Eu
#define ADC_SET_PRETRIGMODE    0xA30u
#define ADC_GET_PRETRIGMODE    0xA31u
#define ADC_SET_REALOPTION_A   0xA32u
#define ADC_GET_REALOPTION_A   0xA33u
#define ADC_SET_CODETYPE       0xA34u
#define ADC_GET_CODETYPE       0xA35u
#define ADC_GET_CONFIG         0xA37u
#define ADC_WRITE_SETTINGS     0xA38u
#define ADC_READ_SETTINGS      0xA39u
#define ADC_SET_REG9BIT7       0xA3Au
#define ADC_GET_REG9BIT7       0xA3Bu
#define ADC_SET_SPECIFIC       0xA3Cu
#define ADC_GET_SPECIFIC       0xA3Du
#define ADC_SET_CTRLBIT6       0xA3Eu
#define ADC_GET_CTRLBIT6       0xA3Fu
#define ADC_SET_REALOPTION_B   0xA40u
#define ADC_GET_REALOPTION_B   0xA41u
#define ADC_SET_TITLEMODE      0xA42u
#define ADC_GET_TITLEMODE      0xA43u
#define ADC_SET_TITLEDATA      0xA44u
#define ADC_GET_TITLEDATA      0xA45u
#define ADC_SET_CLKINV         0xA46u
#define ADC_GET_CLKINV         0xA47u
#define ADC_SET_INPFILTER      0xA48u
#define ADC_GET_INPFILTER      0xA49u
#define ADC_SET_ALLPARAMS      0xA4Au
#define ADC_GET_ALLPARAMS      0xA4Bu
#define ADC_SET_STARTCLKSL     0xA4Cu
#define ADC_GET_STARTCLKSL     0xA4Du
#define ADC_SET_REG23BIT9      0xA4Eu
#define ADC_GET_REG23BIT9      0xA4Fu
#define ADC_INIT_PAGES         0xA7Fu
#define ADC_PULSE_CTRLBIT1     0xA80u
#define ADC_ENABLE             0xA81u
#define ADC_GET_STATUS         0xA82u
#define ADC_SET_DIRECT         0xA83u
#define ADC_GET_REG208         0xA84u
#define ADC_GET_REG20A         0xA88u
#define ADC_GET_REG209         0xA89u
#define ADC_GET_INSTANCEINFO   0xA8Au
#define ADC_GET_REG210         0xA8Bu
#define ADC_SET_REG208         0xA90u

/* The commands whose argument record carries an address in the caller's memory, or hands one
   back (the page library's handle): the name of such a command, NULL for any other code. A
   caller that passes on records from elsewhere (a service's raw command) refuses these. */
static inline const char *mivex_pointer_record_command(uint32_t code)
{
    switch (code) {
    case ADC_SET_SPECIFIC: return "ADC_SET_SPECIFIC";
    case ADC_GET_SPECIFIC: return "ADC_GET_SPECIFIC";
    case ADC_INIT_PAGES: return "ADC_INIT_PAGES";
    default: return NULL;
    }
}

/* SetSpecific sub-codes of this board */
#define ADC_SPECIFIC_REG207        0u
#define ADC_SPECIFIC_SET_ALLPARAMS 64u
#define ADC_SPECIFIC_GET_ALLPARAMS 65u
#define ADC_SPECIFIC_SET_STARTCLKSL 66u
#define ADC_SPECIFIC_GET_STARTCLKSL 67u

/* Clock source codes of this board */
#define MIVEX_CLK_NONE     0u
#define MIVEX_CLK_GEN0     1u
#define MIVEX_CLK_GEN1     2u
#define MIVEX_CLK_EXTERNAL 0x81u

#pragma pack(push, 1)

/* ---- Functions crossing the boundary ------------------------------------------------------ */
typedef MIVEX_STATUS(MIVEX_CALL *MIVEX_BASE_ENTRY)(void *base, void *reserved, uint32_t cmd, void *record);
/* The command comes first and the object second, the reverse of SIDE_entry, and there is no
   reserved argument. SIDE_propDlg has this type. */
typedef MIVEX_STATUS(MIVEX_CALL *MIVEX_PROPDLG)(uint32_t cmd, void *object, void *record);
/* The page library receives the register-access function as an argument, so it need not link
   against the driver. */
typedef int32_t(MIVEX_CALL *MIVEX_INFO_INITPAGES)(void *module, MIVEX_PROPDLG entry, void *service,
                                                   uint32_t *output, void *record);

/* ---- Side-command records ------------------------------------------------------------------ */
typedef struct SIDE_PARAM {
    /* The terminator counts, which leaves 31 characters for a key and 259 for a value. The client
       refuses longer text instead of cutting it, since a shortened key could match a different
       one. */
    char key[32];    /* NUL-terminated, matched without regard to case */
    char value[260]; /* NUL-terminated; empty: the key carries no value */
} SIDE_PARAM;
MIVEX_LAYOUT(SIDE_PARAM, 292);
MIVEX_AT(SIDE_PARAM, value, 32);

/* The base-module object is opaque but for its serial number at this offset. */
#define MIVEX_BASE_SERIAL_OFFSET 48

/* The object and the entry function belong together: base is handed back as the first argument of
   each call through entry, so both must stay valid while the submodule is attached. */
typedef struct SIDE_ATTACH {
    void *base;
    MIVEX_BASE_ENTRY entry;
    /* The client copies the name with snprintf, so anything past 31 characters is cut off and the
       field stays terminated. */
    char baseName[32];
} SIDE_ATTACH;
MIVEX_LAYOUT(SIDE_ATTACH, 40);
MIVEX_AT(SIDE_ATTACH, entry, 4);
MIVEX_AT(SIDE_ATTACH, baseName, 8);

/* This equals the whole record, so a caller that sets size to sizeof(SIDE_INFO) just meets the
   minimum. */
#define SIDE_INFO_MIN_SIZE 280u
typedef struct SIDE_INFO {
    uint32_t size; /* set by the caller, at least SIDE_INFO_MIN_SIZE */
    uint32_t reserved;
    uint32_t type;
    /* The client reads it with a limit of 148 bytes, so a name that fills the field without a
       terminator does not run on into version0 at offset 12 + 148 = 160. */
    char model[148];
    uint32_t version0;
    uint32_t version1;
    uint8_t tail[112];
} SIDE_INFO;
MIVEX_LAYOUT(SIDE_INFO, 280);
MIVEX_AT(SIDE_INFO, type, 8);
MIVEX_AT(SIDE_INFO, model, 12);
MIVEX_AT(SIDE_INFO, version0, 160);
MIVEX_AT(SIDE_INFO, version1, 164);

/* The side command takes this one-pointer record, not the SIDE_INFO itself. Passing the SIDE_INFO
   directly would make its size word be read as an address. */
typedef struct SIDE_INFO_ARGS {
    SIDE_INFO *info;
} SIDE_INFO_ARGS;
MIVEX_LAYOUT(SIDE_INFO_ARGS, 4);

typedef struct SIDE_VERSION {
    uint32_t reserved[3];
    uint32_t version0;
    uint32_t version1;
} SIDE_VERSION;
MIVEX_LAYOUT(SIDE_VERSION, 20);
MIVEX_AT(SIDE_VERSION, version0, 12);
MIVEX_AT(SIDE_VERSION, version1, 16);

/* Has the same extra level of indirection as SIDE_INFO_ARGS. */
typedef struct SIDE_VERSION_ARGS {
    SIDE_VERSION *version;
} SIDE_VERSION_ARGS;
MIVEX_LAYOUT(SIDE_VERSION_ARGS, 4);

typedef struct SIDE_STRING_ARGS {
    uint32_t reserved;
    const char *text;
} SIDE_STRING_ARGS;
MIVEX_LAYOUT(SIDE_STRING_ARGS, 8);
MIVEX_AT(SIDE_STRING_ARGS, text, 4);

/* Here count is the address of a word, whereas in SIDE_SRVLIST it is a word inside the record. */
typedef struct SIDE_COUNT {
    uint32_t reserved;
    uint32_t capacity;
    uint32_t *count;
} SIDE_COUNT;
MIVEX_LAYOUT(SIDE_COUNT, 12);
MIVEX_AT(SIDE_COUNT, capacity, 4);
MIVEX_AT(SIDE_COUNT, count, 8);

/* Because code and arg may be replaced, a caller that reuses the record must fill them again. The
   client builds a new one for each command and takes its results from the memory it passed as arg. */
typedef struct SIDE_CTRL {
    uint32_t handle; /* MIVEX_HANDLE(service, mode) */
    uint32_t reserved;
    uint32_t code; /* may be replaced on return */
    void *arg;     /* may be replaced on return */
} SIDE_CTRL;
MIVEX_LAYOUT(SIDE_CTRL, 16);
MIVEX_AT(SIDE_CTRL, code, 8);
MIVEX_AT(SIDE_CTRL, arg, 12);

typedef struct SIDE_SRVENTRY {
    char name[16];
    uint32_t attributes;
    /* Open() overwrites this with the entry's index in the list before binding. It has to fit the
       six service bits of a packed handle. */
    uint32_t number;
} SIDE_SRVENTRY;
MIVEX_LAYOUT(SIDE_SRVENTRY, 24);
MIVEX_AT(SIDE_SRVENTRY, attributes, 16);
MIVEX_AT(SIDE_SRVENTRY, number, 20);

/* Used in both directions. When listing, capacity is the room in entries and count comes back as
   the number of services. When binding, the client puts the number of entries in capacity and
   leaves count at 0. */
typedef struct SIDE_SRVLIST {
    uint32_t capacity;
    uint32_t count;
    SIDE_SRVENTRY *entries;
} SIDE_SRVLIST;
MIVEX_LAYOUT(SIDE_SRVLIST, 12);
MIVEX_AT(SIDE_SRVLIST, count, 4);
MIVEX_AT(SIDE_SRVLIST, entries, 8);

typedef struct SIDE_HASCMD {
    /* This is the plain service number, not a packed handle as in SIDE_CTRL. */
    uint32_t number;
    uint32_t reserved;
    uint32_t code;
} SIDE_HASCMD;
MIVEX_LAYOUT(SIDE_HASCMD, 12);
MIVEX_AT(SIDE_HASCMD, code, 8);

/* ---- Register access ---------------------------------------------------------------------- */
typedef struct REG_ACCESS {
    uint32_t service;
    uint32_t block;
    uint32_t reg;
    uint32_t value;
} REG_ACCESS;
MIVEX_LAYOUT(REG_ACCESS, 16);
MIVEX_AT(REG_ACCESS, block, 4);
MIVEX_AT(REG_ACCESS, reg, 8);
MIVEX_AT(REG_ACCESS, value, 12);

/* The first four words match REG_ACCESS field for field, and word0 begins at 16, exactly where
   that record ends. A change to one of the two must be repeated in the other. */
typedef struct REG_ACCESS_DIRECT {
    uint32_t service;
    uint32_t block;
    uint32_t reg; /* always 1 */
    uint32_t value; /* not used by REGCMD_DIRECT */
    uint32_t word0;
    uint32_t word1;
} REG_ACCESS_DIRECT;
MIVEX_LAYOUT(REG_ACCESS_DIRECT, 24);
MIVEX_AT(REG_ACCESS_DIRECT, word0, 16);
MIVEX_AT(REG_ACCESS_DIRECT, word1, 20);

/* ---- ADC command records ------------------------------------------------------------------- */
typedef struct AdcChanValue {
    /* Packing matters here: where double is aligned to 8 bytes, an unpacked record would be padded
       from 12 bytes to 16 and the two sides would disagree. */
    double value;
    uint32_t channel;
} AdcChanValue;
MIVEX_LAYOUT(AdcChanValue, 12);
MIVEX_AT(AdcChanValue, channel, 8);

typedef struct AdcClkMode {
    uint32_t source;
    double value; /* Hz; starts at offset 4 */
} AdcClkMode;
MIVEX_LAYOUT(AdcClkMode, 12);
MIVEX_AT(AdcClkMode, value, 4);

typedef struct AdcSyncMode {
    uint32_t source;
    double clock;
    double rate;
} AdcSyncMode;
MIVEX_LAYOUT(AdcSyncMode, 20);
MIVEX_AT(AdcSyncMode, clock, 4);
MIVEX_AT(AdcSyncMode, rate, 12);

typedef struct AdcStartMode {
    /* The order of these fields matters beyond this record, since MivexStartMode embeds it whole
       at offset 16, giving 16 + 24 = 40 bytes. */
    int32_t startSource;
    int32_t startInverting;
    int32_t startMode;
    int32_t stopSource;
    int32_t stopInverting;
    int32_t restart;
} AdcStartMode;
MIVEX_LAYOUT(AdcStartMode, 24);
MIVEX_AT(AdcStartMode, startInverting, 4);
MIVEX_AT(AdcStartMode, startMode, 8);
MIVEX_AT(AdcStartMode, stopSource, 12);
MIVEX_AT(AdcStartMode, stopInverting, 16);
MIVEX_AT(AdcStartMode, restart, 20);

typedef struct AdcCounter {
    int32_t enable;
    uint32_t count; /* 32-bit words */
} AdcCounter;
MIVEX_LAYOUT(AdcCounter, 8);
MIVEX_AT(AdcCounter, count, 4);

typedef struct AdcTitleMode {
    int32_t enable;
    uint32_t size; /* 32-bit words */
} AdcTitleMode;
MIVEX_LAYOUT(AdcTitleMode, 8);
MIVEX_AT(AdcTitleMode, size, 4);

typedef struct AdcPretrigMode {
    int32_t enable;
    int32_t flagA;
    int32_t flagB;
    uint32_t size; /* 32-bit words */
} AdcPretrigMode;
MIVEX_LAYOUT(AdcPretrigMode, 16);
MIVEX_AT(AdcPretrigMode, flagA, 4);
MIVEX_AT(AdcPretrigMode, flagB, 8);
MIVEX_AT(AdcPretrigMode, size, 12);

typedef struct AdcConfig {
    uint32_t bits;
    uint32_t codeType;
    uint32_t minRate;
    uint32_t maxRate;
    /* Millivolts, while the client's range calls work in volts: 5000 here corresponds to 5.0
       there. */
    uint32_t inpRange; /* mV */
    uint32_t fifoSize; /* bytes */
    uint32_t adcCount;
    uint32_t reserved;
} AdcConfig;
MIVEX_LAYOUT(AdcConfig, 32);
MIVEX_AT(AdcConfig, inpRange, 16);
MIVEX_AT(AdcConfig, adcCount, 24);

/* Includes the terminator, so a path or section name has at most 259 characters. The client
   answers STATUS_BAD_ARG for longer ones without calling the driver. */
#define MIVEX_PATH_SIZE 260
typedef struct SettingsFileArgs {
    char path[MIVEX_PATH_SIZE];    /* NUL-terminated settings-file path */
    char section[MIVEX_PATH_SIZE]; /* NUL-terminated section name */
} SettingsFileArgs;
MIVEX_LAYOUT(SettingsFileArgs, 520);
MIVEX_AT(SettingsFileArgs, section, 260);

typedef struct PropPagesArgs {
    int32_t result;  /* INFO_InitPages' result */
    uint32_t handle; /* the page library's handle, owned by the caller */
    uint32_t output; /* INFO_InitPages' output word */
} PropPagesArgs;
MIVEX_LAYOUT(PropPagesArgs, 12);
MIVEX_AT(PropPagesArgs, handle, 4);
MIVEX_AT(PropPagesArgs, output, 8);

typedef struct AdcSpecific {
    /* The sub-code decides how much memory value must point to: 4 bytes for a word, but 188 for
       the whole-configuration record. */
    uint32_t subCode;
    void *value; /* a uint32 in the caller's memory; an AdcAllParams for sub-code 64 */
} AdcSpecific;
MIVEX_LAYOUT(AdcSpecific, 8);
MIVEX_AT(AdcSpecific, value, 4);

typedef struct AdcDirectArgs {
    uint32_t word0;
    uint32_t word1;
} AdcDirectArgs;
MIVEX_LAYOUT(AdcDirectArgs, 8);

/* The board's start-mode record, argument of ADC_SET_STARTMODE / ADC_GET_STARTMODE. */
typedef struct MivexStartMode {
    uint32_t comparatorSource; /* 0, 1: channel; other: non-channel start input */
    int32_t inverting;
    double level; /* V of the watched channel (sources 0, 1), else V of the threshold DAC */
    /* Has its own startInverting, separate from the inverting field above, so the two must be set
       individually. */
    AdcStartMode base;
} MivexStartMode;
MIVEX_LAYOUT(MivexStartMode, 40);
MIVEX_AT(MivexStartMode, inverting, 4);
MIVEX_AT(MivexStartMode, level, 8);
MIVEX_AT(MivexStartMode, base, 16);

/* The board's whole-configuration record (ADC_SET_ALLPARAMS). */
typedef struct AdcAllParams {
    uint32_t reserved0;
    uint32_t mustBeZero;
    uint32_t chanMask;
    uint32_t master;
    double rate;
    double clockValue;
    uint32_t clockSource;
    double inpRange[2];
    double bias[2];
    uint32_t inpResist[2];
    uint32_t dcCoupling[2];
    uint32_t dataFormat;
    uint32_t pretrigEnable;
    uint32_t pretrigFlagA;
    uint32_t pretrigFlagB;
    uint32_t pretrigSamples;
    uint32_t count[3];
    /* One word covers all three counts, unlike AdcCounter, which pairs each count with its own
       enable, and AdcPageInfo, which has three enable bytes. */
    uint32_t counterEnable;
    /* Fills offsets 120 to 127, so that startSource stays at 128. */
    uint8_t reserved120[8];
    /* These six fields are ordered differently from AdcStartMode: startMode follows the stop
       fields here but precedes them there. Copy them by name; a block copy would mix up the start
       mode and the stop source. */
    int32_t startSource;
    int32_t startInverting;
    int32_t stopSource;
    int32_t stopInverting;
    int32_t startMode;
    int32_t restart;
    uint32_t comparatorSource;
    uint32_t comparatorInverting;
    double startLevel;
    double gainTuning[2];
    uint32_t clockInv;
} AdcAllParams;
MIVEX_LAYOUT(AdcAllParams, 188);
MIVEX_AT(AdcAllParams, mustBeZero, 4);
MIVEX_AT(AdcAllParams, chanMask, 8);
MIVEX_AT(AdcAllParams, master, 12);
MIVEX_AT(AdcAllParams, rate, 16);
MIVEX_AT(AdcAllParams, clockValue, 24);
MIVEX_AT(AdcAllParams, clockSource, 32);
MIVEX_AT(AdcAllParams, inpRange, 36);
MIVEX_AT(AdcAllParams, bias, 52);
MIVEX_AT(AdcAllParams, inpResist, 68);
MIVEX_AT(AdcAllParams, dcCoupling, 76);
MIVEX_AT(AdcAllParams, dataFormat, 84);
MIVEX_AT(AdcAllParams, pretrigEnable, 88);
MIVEX_AT(AdcAllParams, pretrigFlagA, 92);
MIVEX_AT(AdcAllParams, pretrigFlagB, 96);
MIVEX_AT(AdcAllParams, pretrigSamples, 100);
MIVEX_AT(AdcAllParams, count, 104);
MIVEX_AT(AdcAllParams, counterEnable, 116);
MIVEX_AT(AdcAllParams, startSource, 128);
MIVEX_AT(AdcAllParams, comparatorSource, 152);
MIVEX_AT(AdcAllParams, comparatorInverting, 156);
MIVEX_AT(AdcAllParams, startLevel, 160);
MIVEX_AT(AdcAllParams, gainTuning, 168);
MIVEX_AT(AdcAllParams, clockInv, 184);

/* ---- Property-page records ------------------------------------------------------------------ */
#define ADC_PAGE_INFO_SIZE 194
typedef struct AdcPageInfo {
    /* Only 16 bits wide, unlike the 32-bit size word of SIDE_INFO, so the title begins at offset 2
       and many later fields lie at odd offsets. */
    uint16_t size;
    char title[64];
    /* Several values are narrower here than in the command records; bits and codeType are 32-bit
       words in AdcConfig. Convert field by field. */
    uint8_t bits;
    uint8_t codeType;
    uint32_t fifoSize;
    uint8_t adcCount;
    uint32_t chanMask;
    uint32_t master;
    double rate;
    uint32_t minRate;
    uint32_t maxRate;
    double clockValue;
    uint32_t clockSource;
    uint32_t sysRefGen;
    uint32_t refGen1;
    uint32_t refGen2;
    double extClock;
    uint32_t refPvs;
    double inpRange[2];
    double bias[2];
    uint8_t inpResist[2];
    uint8_t dcCoupling[2];
    uint8_t dataFormat;
    uint8_t reserved[3];
    /* Sixteen bits hold at most 65535, while the count in AdcCounter has 32 bits, so a larger
       count does not fit on the page. */
    uint16_t count[3];
    uint8_t counterEnable[3];
    uint32_t startSource;
    uint8_t startInverting;
    uint32_t stopSource;
    uint8_t stopInverting;
    uint8_t startMode;
    uint8_t restart;
} AdcPageInfo;
/* The last field, restart, sits at 0xC1 = 193 and takes one byte, which gives 194. */
MIVEX_LAYOUT(AdcPageInfo, ADC_PAGE_INFO_SIZE);
MIVEX_AT(AdcPageInfo, title, 0x02);
MIVEX_AT(AdcPageInfo, bits, 0x42);
MIVEX_AT(AdcPageInfo, codeType, 0x43);
MIVEX_AT(AdcPageInfo, fifoSize, 0x44);
MIVEX_AT(AdcPageInfo, adcCount, 0x48);
MIVEX_AT(AdcPageInfo, chanMask, 0x49);
MIVEX_AT(AdcPageInfo, master, 0x4D);
MIVEX_AT(AdcPageInfo, rate, 0x51);
MIVEX_AT(AdcPageInfo, minRate, 0x59);
MIVEX_AT(AdcPageInfo, maxRate, 0x5D);
MIVEX_AT(AdcPageInfo, clockValue, 0x61);
MIVEX_AT(AdcPageInfo, clockSource, 0x69);
MIVEX_AT(AdcPageInfo, sysRefGen, 0x6D);
MIVEX_AT(AdcPageInfo, refGen1, 0x71);
MIVEX_AT(AdcPageInfo, refGen2, 0x75);
MIVEX_AT(AdcPageInfo, extClock, 0x79);
MIVEX_AT(AdcPageInfo, refPvs, 0x81);
MIVEX_AT(AdcPageInfo, inpRange, 0x85);
MIVEX_AT(AdcPageInfo, bias, 0x95);
MIVEX_AT(AdcPageInfo, inpResist, 0xA5);
MIVEX_AT(AdcPageInfo, dcCoupling, 0xA7);
MIVEX_AT(AdcPageInfo, dataFormat, 0xA9);
MIVEX_AT(AdcPageInfo, reserved, 0xAA);
MIVEX_AT(AdcPageInfo, count, 0xAD);
MIVEX_AT(AdcPageInfo, counterEnable, 0xB3);
MIVEX_AT(AdcPageInfo, startSource, 0xB6);
MIVEX_AT(AdcPageInfo, startInverting, 0xBA);
MIVEX_AT(AdcPageInfo, stopSource, 0xBB);
MIVEX_AT(AdcPageInfo, stopInverting, 0xBF);
MIVEX_AT(AdcPageInfo, startMode, 0xC0);
MIVEX_AT(AdcPageInfo, restart, 0xC1);

#define ADC_MIVEX_PAGE_INFO_SIZE 125
typedef struct AdcMivexPageInfo {
    uint16_t size;
    /* Being a pointer, it makes this a record in two parts: copying the 125 bytes does not copy
       the generic page data, and both copies would then refer to the same AdcPageInfo. */
    AdcPageInfo *generic; /* owned by this record */
    double extClock;
    double gain[2]; /* dB; input kinds other than 0 */
    double gainTuning[2];
    uint32_t comparatorSource;
    uint8_t startInverting;
    double startLevel;
    /* Named after its offset: 12 bytes from 59 keep clockInv at 71. */
    uint8_t reserved59[12];
    uint8_t clockInv;
    uint8_t version;
    uint32_t subType;
    uint32_t adcRefGen0;
    uint32_t adcRefGen1;
    uint32_t startClkSl;
    /* Four doubles from offset 89 end at 121, where ctrlFlag adds the last 4 bytes of the 125. */
    double inpRanges[4];
    uint32_t ctrlFlag;
} AdcMivexPageInfo;
MIVEX_LAYOUT(AdcMivexPageInfo, ADC_MIVEX_PAGE_INFO_SIZE);
MIVEX_AT(AdcMivexPageInfo, generic, 2);
MIVEX_AT(AdcMivexPageInfo, extClock, 6);
MIVEX_AT(AdcMivexPageInfo, gain, 14);
MIVEX_AT(AdcMivexPageInfo, gainTuning, 30);
MIVEX_AT(AdcMivexPageInfo, comparatorSource, 46);
MIVEX_AT(AdcMivexPageInfo, startInverting, 50);
MIVEX_AT(AdcMivexPageInfo, startLevel, 51);
MIVEX_AT(AdcMivexPageInfo, reserved59, 59);
MIVEX_AT(AdcMivexPageInfo, clockInv, 71);
MIVEX_AT(AdcMivexPageInfo, version, 72);
MIVEX_AT(AdcMivexPageInfo, subType, 73);
MIVEX_AT(AdcMivexPageInfo, adcRefGen0, 77);
MIVEX_AT(AdcMivexPageInfo, adcRefGen1, 81);
MIVEX_AT(AdcMivexPageInfo, startClkSl, 85);
MIVEX_AT(AdcMivexPageInfo, inpRanges, 89);
MIVEX_AT(AdcMivexPageInfo, ctrlFlag, 121);

#pragma pack(pop)

/* ---- Exports ----------------------------------------------------------------------------- */
/* Creates the submodule from ID data (or NULL) and a parameter list; returns its type or a
 * negative status; *out is written only on success. */
MIVEX_STATUS MIVEX_CALL SIDE_initData(void **out, const void *idData, const SIDE_PARAM *params, int32_t count);
/* Creates the submodule from ID data alone; text (or NULL) receives at least 128 bytes. */
MIVEX_STATUS MIVEX_CALL SIDE_initAuto(void **out, const void *idData, char *text, uint32_t reserved);
/* One register access for a property-page library; always 0. */
MIVEX_STATUS MIVEX_CALL SIDE_propDlg(uint32_t cmd, void *object, void *record);
/* One side command on a submodule object. */
MIVEX_STATUS MIVEX_CALL SIDE_entry(void *object, void *reserved, int32_t cmd, void *args);

/* Hosts cast a looked-up symbol to these types, and the compiler cannot check such a cast against
   the prototypes above. Change a prototype and its type together. */
typedef MIVEX_STATUS(MIVEX_CALL *SIDE_INITDATA_FN)(void **, const void *, const SIDE_PARAM *, int32_t);
/* The third argument has no length beside it, so the caller must provide the full room; the client
   passes 256 zeroed bytes. */
typedef MIVEX_STATUS(MIVEX_CALL *SIDE_INITAUTO_FN)(void **, const void *, char *, uint32_t);
typedef MIVEX_STATUS(MIVEX_CALL *SIDE_ENTRY_FN)(void *, void *, int32_t, void *);

#ifdef __cplusplus
}
#endif

#endif /* MIVEX_ABI_H */
