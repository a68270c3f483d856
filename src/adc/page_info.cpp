#include "adc/adc_srv.h"

namespace mivex {

void *CAdcSrv::GetPageInfo(CModule *) { return nullptr; }
void CAdcSrv::FreePageInfo(void *) {}
MIVEX_STATUS CAdcSrv::ApplyPageInfo(CModule *, void *) { return STATUS_OK; }

} // namespace mivex
