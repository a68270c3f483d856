/* The contract must compile as C99. */
#include "mivex/abi.h"

int mivex_abi_c99_status_ok(void) { return mivex_status_name(STATUS_OK)[0] == 'S'; }
