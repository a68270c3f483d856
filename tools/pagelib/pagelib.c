/* The property-page library of the ADCMIVEX service: shows the page-info record it is handed
 * (the board's record with the generic one inside, or a generic record alone) as a property
 * sheet and proves its register path by reading the ADC block through the register-access
 * entry. The sheet goes to the file named by MIVEX_PAGES_OUT, else to the
 * standard output. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mivex/abi.h"

/* Results of INFO_InitPages. */
#define PAGES_SHOWN      1
/* Given for a null record, for a size that matches neither layout, and for a board record whose
   generic part is missing or of the wrong size. */
#define PAGES_BAD_RECORD (-1)
/* The file could not be opened or closed; the output word has its final value by then. */
#define PAGES_NO_SHEET   (-2)

/* The output word when the ADC block cannot be reached. */
#define PAGES_NO_REGISTER 0xFFFFFFFFu

#define ADC_BLOCK_ID       0x5Du
#define ID_REGISTER        0x100u
#define CHAN_MASK_REGISTER 16u
#define BLOCK_COUNT        16u
/* The low four bits of SubType: 0 fixed ranges, others an amplifier or attenuator. */
#define INPUT_KIND_MASK 0xFu

/* The library does not know the service number the host gave; register access through the
 * entry addresses blocks of the submodule, and the base module routes service 0 to it. */
#define PAGE_SERVICE 0u

/* Success is judged by the value alone, as whatever the entry returns is ignored. *value is
   written in either case, so callers may use it after a failure. */
static int read_register(MIVEX_PROPDLG entry, void *module, uint32_t block, uint32_t reg, uint32_t *value) {
    REG_ACCESS r;
    r.service = PAGE_SERVICE;
    r.block = block;
    r.reg = reg;
    /* Set beforehand so that an entry which leaves the structure untouched counts as a failed
       read. A register that really holds 0xFFFFFFFF cannot be told from that. */
    r.value = PAGES_NO_REGISTER;
    entry(REGCMD_READ, module, &r);
    *value = r.value;
    return r.value != PAGES_NO_REGISTER;
}

/* Register 16 (channel mask) of the ADC block, found by its ID; *block is the block or -1. */
static uint32_t read_chan_mask(MIVEX_PROPDLG entry, void *module, int *block) {
    uint32_t b, id, value;
    *block = -1;
    if (entry == NULL) return PAGES_NO_REGISTER;
    /* Tries blocks 0 to 15 in order and stops at the first whose ID matches; a block that fails to
       read is passed over. */
    for (b = 0; b < BLOCK_COUNT; ++b) {
        if (read_register(entry, module, b, ID_REGISTER, &id) && id == ADC_BLOCK_ID) {
            *block = (int)b;
            /* The result needs no test: a failed read leaves PAGES_NO_REGISTER in value. *block is
               set all the same, so the sheet then names the block and shows 0xFFFFFFFF. */
            read_register(entry, module, b, CHAN_MASK_REGISTER, &value);
            return value;
        }
    }
    return PAGES_NO_REGISTER;
}

static const char *clock_source_name(uint32_t source) {
    switch (source) {
    case MIVEX_CLK_NONE:
        return "none";
    case MIVEX_CLK_GEN0:
        return "submodule generator 0";
    case MIVEX_CLK_GEN1:
        return "submodule generator 1";
    case MIVEX_CLK_EXTERNAL:
        return "external";
    /* Every source not named above is shown as the base module, unknown numbers included. */
    default:
        return "base module";
    }
}

static const char *yes_no(uint32_t v) { return v ? "yes" : "no"; }

/* b is null for a generic record alone. */
static void render(FILE *out, const AdcMivexPageInfo *b, const AdcPageInfo *g, int block, uint32_t mask) {
    /* One byte longer than the field, because a title that fills the field has no terminator of
       its own; the copy gets one below. */
    char title[sizeof g->title + 1];
    /* A generic record alone gives kind 0. The gain branch under Inputs relies on this, as it
       reads b without testing it for null. */
    uint32_t kind = b != NULL ? b->subType & INPUT_KIND_MASK : 0;
    uint32_t ch, i;
    static const char *const counters[3] = {"Start delay", "Acquired samples", "Skipped samples"};

    memcpy(title, g->title, sizeof g->title);
    title[sizeof g->title] = '\0';
    fprintf(out, "[%s]\n", title);

    fprintf(out, "\nGeneral\n");
    fprintf(out, "  Resolution, bits:        %u\n", (unsigned)g->bits);
    fprintf(out, "  Code type:               %u\n", (unsigned)g->codeType);
    fprintf(out, "  FIFO size, bytes:        %u\n", (unsigned)g->fifoSize);
    fprintf(out, "  Channels:                %u\n", (unsigned)g->adcCount);
    fprintf(out, "  Channel mask:            0x%08X\n", (unsigned)g->chanMask);
    fprintf(out, "  Master mode:             %u\n", (unsigned)g->master);
    fprintf(out, "  Data format:             0x%02X\n", (unsigned)g->dataFormat);
    if (b != NULL) {
        fprintf(out, "  Version:                 0x%02X\n", (unsigned)b->version);
        fprintf(out, "  Subtype:                 0x%08X (input kind %u)\n", (unsigned)b->subType, (unsigned)kind);
    }

    fprintf(out, "\nClock\n");
    fprintf(out, "  Source:                  0x%X (%s)\n", (unsigned)g->clockSource, clock_source_name(g->clockSource));
    fprintf(out, "  Clock, Hz:               %.3f\n", g->clockValue);
    fprintf(out, "  Sampling rate, Hz:       %.3f\n", g->rate);
    fprintf(out, "  Rate limits, Hz:         %u .. %u\n", (unsigned)g->minRate, (unsigned)g->maxRate);
    /* The board's own figure takes precedence over the generic one when both are there. */
    fprintf(out, "  External clock, Hz:      %.3f\n", b != NULL ? b->extClock : g->extClock);
    if (b != NULL) {
        fprintf(out, "  Clock inversion:         %s\n", yes_no(b->clockInv));
        fprintf(out, "  Start clock select:      %u\n", (unsigned)b->startClkSl);
        fprintf(out, "  Submodule generators:    %u, %u Hz\n", (unsigned)b->adcRefGen0, (unsigned)b->adcRefGen1);
    }
    fprintf(out, "  Base generators:         %u, %u, %u Hz\n", (unsigned)g->sysRefGen, (unsigned)g->refGen1,
            (unsigned)g->refGen2);
    fprintf(out, "  Threshold scale, mV:     %u\n", (unsigned)g->refPvs);

    fprintf(out, "\nInputs\n");
    /* Both channel slots are printed whatever the channel count or mask says. */
    for (ch = 0; ch < 2; ++ch) {
        fprintf(out, "  Channel %u\n", (unsigned)ch);
        /* The same inpRange field is labelled in volts for fixed ranges and in millivolts for the
           other input kinds, so the label must follow kind. */
        if (kind == 0) {
            fprintf(out, "    Range, V:              %.4f\n", g->inpRange[ch]);
        } else {
            fprintf(out, "    Nominal range, mV:     %.1f\n", g->inpRange[ch]);
            fprintf(out, "    Gain, dB:              %.3f\n", b->gain[ch]);
        }
        fprintf(out, "    Bias, V:               %.6f\n", g->bias[ch]);
        if (b != NULL) fprintf(out, "    Gain tuning:           %.6f\n", b->gainTuning[ch]);
        fprintf(out, "    High input resistance: %s\n", yes_no(g->inpResist[ch]));
        fprintf(out, "    DC coupling:           %s\n", yes_no(g->dcCoupling[ch]));
    }
    if (b != NULL) {
        fprintf(out, "  Fixed ranges, V:         %.4f %.4f %.4f %.4f\n", b->inpRanges[0], b->inpRanges[1],
                b->inpRanges[2], b->inpRanges[3]);
    }

    fprintf(out, "\nCounters\n");
    for (i = 0; i < 3; ++i) {
        fprintf(out, "  %-24s %u (%s)\n", counters[i], (unsigned)g->count[i], g->counterEnable[i] ? "on" : "off");
    }

    fprintf(out, "\nStart and stop\n");
    fprintf(out, "  Start source:            %u%s\n", (unsigned)g->startSource, g->startInverting ? " inverted" : "");
    fprintf(out, "  Start mode:              %u\n", (unsigned)g->startMode);
    fprintf(out, "  Stop source:             %u%s\n", (unsigned)g->stopSource, g->stopInverting ? " inverted" : "");
    fprintf(out, "  Restart:                 %s\n", yes_no(g->restart));
    if (b != NULL) {
        /* This inversion flag is the board record's, separate from the generic one of the same
           name printed with the start source. */
        fprintf(out, "  Comparator source:       %u%s\n", (unsigned)b->comparatorSource,
                b->startInverting ? " inverted" : "");
        fprintf(out, "  Start level, V:          %.6f\n", b->startLevel);
        fprintf(out, "  Board control flag:      %u\n", (unsigned)b->ctrlFlag);
    }

    fprintf(out, "\nRegisters\n");
    /* block is -1 when no ID matched or the host gave no entry; mask then holds no reading and is
       left out. */
    if (block >= 0) {
        fprintf(out, "  ADC block %d, register %u: 0x%08X\n", block, CHAN_MASK_REGISTER, (unsigned)mask);
    } else {
        fprintf(out, "  ADC block not reachable\n");
    }
}

/* Settles which record it was given, reads the channel mask, then writes the sheet. The mask goes
   to *output, if the host wants it, and the return value tells how the sheet fared. */
MIVEX_EXPORT int32_t MIVEX_CALL INFO_InitPages(void *module, MIVEX_PROPDLG entry, void *service, uint32_t *output,
                                               void *record) {
    /* Both pointers view the same memory until the size field decides which layout applies; the
       other is then redirected or cleared. */
    const AdcMivexPageInfo *b = (const AdcMivexPageInfo *)record;
    const AdcPageInfo *g = (const AdcPageInfo *)record;
    const char *path = getenv("MIVEX_PAGES_OUT");
    FILE *out = stdout;
    uint32_t mask;
    int block;

    (void)service;
    /* Set before the first return, so the host finds a defined word even when the record is
       refused. */
    if (output != NULL) *output = PAGES_NO_REGISTER;
    if (record == NULL) return PAGES_BAD_RECORD;
    if (b->size == ADC_MIVEX_PAGE_INFO_SIZE) {
        /* From here g is the nested record, which must pass its own size check before render reads
           it. */
        g = b->generic;
        if (g == NULL || g->size != ADC_PAGE_INFO_SIZE) return PAGES_BAD_RECORD;
    } else if (g->size == ADC_PAGE_INFO_SIZE) {
        /* Null tells render to leave out the board's lines. */
        b = NULL;
    } else {
        return PAGES_BAD_RECORD;
    }

    /* Done before the file is opened, so the host gets the mask even if the sheet cannot be
       written. */
    mask = read_chan_mask(entry, module, &block);
    if (output != NULL) *output = mask;

    /* An empty variable counts as unset, and the sheet goes to standard output. */
    if (path != NULL && path[0] != '\0') {
        out = fopen(path, "w");
        if (out == NULL) return PAGES_NO_SHEET;
    }
    render(out, b, g, block, mask);
    if (out != stdout) {
        /* Buffered text may reach the disk only at the close, so a full disk can first show here. */
        if (fclose(out) != 0) return PAGES_NO_SHEET;
    } else {
        /* Standard output belongs to the host process, so it is flushed and left open. */
        fflush(out);
    }
    return PAGES_SHOWN;
}
