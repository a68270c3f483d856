#include "board/mivex_srv.h"

namespace mivex {

MIVEX_STATUS CAdcMivexSrv::ReadSettings(CModule *, const char *, const char *) { return STATUS_UNSUPPORTED; }
MIVEX_STATUS CAdcMivexSrv::WriteSettings(CModule *, const char *, const char *) { return STATUS_UNSUPPORTED; }

} // namespace mivex
