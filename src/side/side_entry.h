// The work behind the exports: creating the submodule object and running side commands. No
// exception leaves these functions; every failure is a status.
#pragma once

#include <cstdint>

#include "mivex/abi.h"

namespace mivex {

MIVEX_STATUS InitData(void **out, const void *idData, const SIDE_PARAM *params, int32_t count);
MIVEX_STATUS InitAuto(void **out, const void *idData, char *text);
MIVEX_STATUS SideEntry(void *object, int32_t cmd, void *args);

} // namespace mivex
