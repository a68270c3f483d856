// ADC command 0xA7F: load the property-page library and hand it the page-info record.
#pragma once

#include "mivex/abi.h"

namespace mivex {

class CAdcSrv;
class CModule;

MIVEX_STATUS RunPropertyPages(CAdcSrv &service, CModule *module, PropPagesArgs *args);

} // namespace mivex
