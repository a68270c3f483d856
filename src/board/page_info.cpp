#include "board/mivex_srv.h"

namespace mivex {

void *CAdcMivexSrv::GetPageInfo(CModule *) { return nullptr; }
void CAdcMivexSrv::FreePageInfo(void *) {}
MIVEX_STATUS CAdcMivexSrv::ApplyPageInfo(CModule *, void *) { return STATUS_OK; }

} // namespace mivex
