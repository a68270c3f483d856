/* A simulated base module for tests, benchmarks, tools and users without a board: 16 register
 * blocks, the FIFO registers, a status word with a ready bit, a log of every access, fault
 * injection and a detector of interleaved commands. Usable from C and C++; it may live in named
 * shared memory so that several processes drive one board. */
#ifndef MIVEX_SIM_BOARD_H
#define MIVEX_SIM_BOARD_H

#include "mivex/abi.h"

/* Exported from the simulator's shared library; plain functions in its static form. */
#if defined(MIVEX_SIM_BUILD)
#define MIVEX_SIM_API MIVEX_EXPORT
#else
#define MIVEX_SIM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_BLOCKS       16u
#define SIM_REGS         0x400u
#define SIM_LOG_CAPACITY 65536u
#define SIM_MAIN_BLOCK   0u /* default: ID 1 */
#define SIM_ADC_BLOCK    1u /* default: ID 0x5D */
#define SIM_NEVER        0xFFFFFFFFu
#define SIM_FIFO_WIDTH   32u   /* default of the ADC block, in bits */
#define SIM_FIFO_DEPTH   8192u /* default of the ADC block, in FIFO words */

typedef struct SimAccess {
    uint32_t cmd;
    uint32_t service;
    uint32_t block;
    uint32_t reg;
    uint32_t value; /* written, or read back */
    uint32_t pid;
} SimAccess;

typedef struct SimBoard SimBoard;

/* A board in this process's memory with the given serial number. */
MIVEX_SIM_API SimBoard *sim_create(uint32_t serial);
/* A board in named shared memory; every process opening the name drives the same board.
 * `created` (optional) tells whether this call made it. */
MIVEX_SIM_API SimBoard *sim_open_shared(const char *name, uint32_t serial, int *created);
MIVEX_SIM_API void sim_destroy(SimBoard *board);

/* The base-module object and entry function to hand over with SIDECMD_ATTACH. */
MIVEX_SIM_API void *sim_base(SimBoard *board);
MIVEX_SIM_API MIVEX_BASE_ENTRY sim_entry(void);
/* The board behind a base-module object that sim_base or the simulator's mivex_base_open
 * handed over. */
MIVEX_SIM_API SimBoard *sim_of_base(void *object);

MIVEX_SIM_API uint32_t sim_get(const SimBoard *board, uint32_t block, uint32_t reg);
MIVEX_SIM_API void sim_set(SimBoard *board, uint32_t block, uint32_t reg, uint32_t value);
MIVEX_SIM_API void sim_set_block_id(SimBoard *board, uint32_t block, uint32_t id);
/* FIFO registers of a block: 0x105 width in bits, 0x104 depth in FIFO words. */
MIVEX_SIM_API void sim_set_fifo(SimBoard *board, uint32_t block, uint32_t widthBits, uint32_t depthWords);
/* Moves the main block (ID 1) and the ADC block (ID 0x5D, with this FIFO) of a fresh board to
 * these blocks; SIM_NEVER leaves the board without that block. */
MIVEX_SIM_API void sim_place_blocks(SimBoard *board, uint32_t mainBlock, uint32_t adcBlock, uint32_t fifoWidth,
                                    uint32_t fifoDepth);
/* Status word of REGCMD_STATUS reads. Bit 0 (ready) sets after `reads` status reads of the
 * block from now; SIM_NEVER keeps it clear. */
MIVEX_SIM_API void sim_set_ready_after(SimBoard *board, uint32_t block, uint32_t reads);
/* The two words of the last REGCMD_DIRECT access; returns how many there were. */
MIVEX_SIM_API uint32_t sim_direct_words(const SimBoard *board, uint32_t words[2]);

MIVEX_SIM_API uint32_t sim_log_count(const SimBoard *board);                      /* accesses since the last clear */
MIVEX_SIM_API const SimAccess *sim_log_at(const SimBoard *board, uint32_t index); /* NULL beyond the log */
MIVEX_SIM_API void sim_log_clear(SimBoard *board);
/* Number of accesses with this command on this block and register since the last clear. */
MIVEX_SIM_API uint32_t sim_count(const SimBoard *board, uint32_t cmd, uint32_t block, uint32_t reg);

/* Reads of this register fail with STATUS_FAILED (value left as the caller set it). */
MIVEX_SIM_API void sim_fail_read(SimBoard *board, uint32_t block, uint32_t reg);
/* From the n-th access counted from now (0 = the next) every access fails. */
MIVEX_SIM_API void sim_fail_from(SimBoard *board, uint32_t n);
MIVEX_SIM_API void sim_clear_faults(SimBoard *board);

/* Interleaving detector: every command under test makes `accesses` accesses; a process whose
 * run of consecutive accesses is not a multiple of that when another process steps in counts
 * as one interleaving. 0 turns the detector off. */
MIVEX_SIM_API void sim_set_command_size(SimBoard *board, uint32_t accesses);
MIVEX_SIM_API uint32_t sim_interleavings(const SimBoard *board);

#ifdef __cplusplus
}
#endif

#endif
