// Lookups in the host's parameter list. The list is plain bytes (no pointers), so this file
// builds for any pointer width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivex {

// One entry of the list as the host lays it out: a key and a value text, each NUL-terminated
// within its field when it is shorter than the field.
struct ParamEntry {
    char key[32];
    char value[260];
};
static_assert(sizeof(ParamEntry) == 292, "ParamEntry size");

// The number of the first entry outside any "#begin"/"#end" section whose key equals `key`
// (without regard to case): an empty value gives -1, otherwise the value read with automatic
// base, saturated at the 32-bit limits. No such entry: -1. A count of 0 or less is an empty list.
int32_t LookupNumber(const ParamEntry *entries, int32_t count, const char *key);

// The value text of the first entry anywhere whose key equals `key`, copied into out (cut to
// size-1 characters); no such entry gives the empty text.
void LookupText(const ParamEntry *entries, int32_t count, const char *key, char *out, size_t size);

// Reads at most `size` bytes of text as a signed number with automatic base ("0x" hex, a
// leading 0 octal, decimal otherwise), stopping at the first byte that is no digit and
// saturating at the 32-bit limits. No digits give 0.
int32_t ParseNumber(const char *text, size_t size);

} // namespace mivex
