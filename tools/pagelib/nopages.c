/* A library that a host could name as its page library but that has no page entry. */
#include "mivex/abi.h"

MIVEX_EXPORT int32_t MIVEX_CALL nopages_version(void) { return 1; }
