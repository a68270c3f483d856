#include "adc/pages.h"

namespace mivex {

MIVEX_STATUS RunPropertyPages(CAdcSrv &, CModule *, PropPagesArgs *) { return STATUS_UNSUPPORTED; }

} // namespace mivex
