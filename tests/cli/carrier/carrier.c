/* A base-module adapter for an imaginary carrier board, for the tools' tests: its own register
 * file behind its own entry function, keeping no log, with the main block at 2 and the ADC
 * block at 3. Options: none. */
#include <stdlib.h>
#include <string.h>

#include "mivex/base.h"

enum { kBlocks = 16, kRegs = 0x400, kMainBlock = 2, kAdcBlock = 3 };

typedef struct Carrier {
    uint8_t header[MIVEX_BASE_SERIAL_OFFSET];
    uint32_t serial;
    uint32_t regs[kBlocks][kRegs];
} Carrier;

static MIVEX_STATUS MIVEX_CALL CarrierEntry(void *base, void *reserved, uint32_t cmd, void *record) {
    Carrier *c = (Carrier *)base;
    REG_ACCESS *r = (REG_ACCESS *)record;
    (void)reserved;
    if (c == NULL || r == NULL || r->block >= kBlocks || r->reg >= kRegs) return STATUS_BAD_ARG;
    switch (cmd) {
    case REGCMD_READ:
        r->value = c->regs[r->block][r->reg];
        return STATUS_OK;
    case REGCMD_WRITE:
        c->regs[r->block][r->reg] = r->value;
        return STATUS_OK;
    case REGCMD_STATUS:
        r->value = c->regs[r->block][0] | 1u;
        return STATUS_OK; /* always ready */
    case REGCMD_DIRECT:
        return STATUS_OK;
    default:
        return STATUS_UNSUPPORTED;
    }
}

MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL mivex_base_open(const char *options, MIVEX_BASE_MODULE *out) {
    Carrier *c;
    (void)options;
    if (out == NULL) return STATUS_BAD_ARG;
    if (out->size < sizeof(MIVEX_BASE_MODULE)) return STATUS_BUF_TOO_SMALL;
    c = (Carrier *)calloc(1, sizeof *c);
    if (c == NULL) return STATUS_NO_MEMORY;
    c->serial = 0xCA221E2u;
    c->regs[kMainBlock][0x100] = 1u;
    c->regs[kAdcBlock][0x100] = 0x5Du;
    c->regs[kAdcBlock][0x105] = 32u;   /* FIFO width in bits */
    c->regs[kAdcBlock][0x104] = 8192u; /* FIFO depth in words */
    out->object = c;
    out->entry = CarrierEntry;
    strcpy(out->name, "CARRIER");
    return STATUS_OK;
}

MIVEX_EXPORT void MIVEX_CALL mivex_base_close(void *object) { free(object); }
