#include "adc/adc_srv.h"
#include "side/submodule.h"

namespace mivex {

void CmMivex::CreateServices() {
    if (description_.adcCount == 0) return;
    adcService_ = std::make_unique<CAdcSrv>(this);
    AppendService(adcService_.get());
}

} // namespace mivex
