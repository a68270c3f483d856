/* The base-module interface: what a library that reaches a carrier board exports so that every
 * host (mivexctl, mivexd, the C++ client) can attach the submodule to that board. The host
 * loads the library, calls mivex_base_open with an option string, hands the object and entry
 * function it gets back to the driver with SIDECMD_ATTACH, and calls mivex_base_close once the
 * submodule is deleted. The simulated board is the first implementation (libmivexsim.so,
 * mivexsim.dll).
 *
 * A provider exports both functions with C linkage under these names. Compiles as C99 and as
 * C++17; the record is byte-packed like every record of abi.h. */
#ifndef MIVEX_BASE_H
#define MIVEX_BASE_H

#include "mivex/abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MIVEX_BASE_OPEN_SYMBOL  "mivex_base_open"
#define MIVEX_BASE_CLOSE_SYMBOL "mivex_base_close"
#define MIVEX_BASE_NAME_SIZE    32
#define MIVEX_BASE_MESSAGE_SIZE 160

#pragma pack(push, 1)

/* Filled by mivex_base_open. The host sets `size` to sizeof(MIVEX_BASE_MODULE) first, so that
 * the record can grow; a provider refuses a smaller size with STATUS_BUF_TOO_SMALL. */
typedef struct MIVEX_BASE_MODULE {
    uint32_t size;
    void *object;           /* base-module object for SIDECMD_ATTACH; its serial number is the
                               32-bit word at MIVEX_BASE_SERIAL_OFFSET */
    MIVEX_BASE_ENTRY entry; /* called as entry(object, NULL, REGCMD_..., record) */
    char name[MIVEX_BASE_NAME_SIZE];       /* base name for SIDECMD_ATTACH, NUL-terminated */
    char message[MIVEX_BASE_MESSAGE_SIZE]; /* on failure: why, in one line, NUL-terminated */
} MIVEX_BASE_MODULE;
MIVEX_LAYOUT(MIVEX_BASE_MODULE, 204);
MIVEX_AT(MIVEX_BASE_MODULE, object, 4);
MIVEX_AT(MIVEX_BASE_MODULE, entry, 8);
MIVEX_AT(MIVEX_BASE_MODULE, name, 12);
MIVEX_AT(MIVEX_BASE_MODULE, message, 44);

#pragma pack(pop)

/* Opens one base module. `options` is the provider's own text (NULL or "" for its defaults).
 * Returns STATUS_OK with object, entry and name filled; on failure an error status, the
 * message filled, and nothing to close. A NULL record gives STATUS_BAD_ARG. */
typedef MIVEX_STATUS(MIVEX_CALL *MIVEX_BASE_OPEN_FN)(const char *options, MIVEX_BASE_MODULE *out);
/* Closes what mivex_base_open opened; `object` is the object it handed back. NULL is ignored. */
typedef void(MIVEX_CALL *MIVEX_BASE_CLOSE_FN)(void *object);

/* What a provider defines, with MIVEX_EXPORT. */
MIVEX_STATUS MIVEX_CALL mivex_base_open(const char *options, MIVEX_BASE_MODULE *out);
void MIVEX_CALL mivex_base_close(void *object);

#ifdef __cplusplus
}
#endif

#endif
