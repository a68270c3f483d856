#include "adc/adc_srv.h"

namespace mivex {

MIVEX_STATUS CAdcSrv::ReadSettings(CModule *, const char *, const char *) { return STATUS_UNSUPPORTED; }

} // namespace mivex
