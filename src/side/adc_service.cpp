/*
 * Creates the ADC service unless the description counts no ADCs. adcService_ owns it;
 * AppendService receives a plain pointer.
 */
#include "board/mivex_srv.h"
#include "side/submodule.h"

namespace mivex {

void CmMivex::CreateServices() {
    if (description_.adcCount == 0) return;
    adcService_ = std::make_unique<CAdcMivexSrv>(this);
    AppendService(adcService_.get());
}

} // namespace mivex
