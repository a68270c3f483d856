/*
 * Turns the merged base environment and ADC description into the parameter block handed to a
 * service, and binds the services to the names and numbers given by the host. Binding checks all
 * names before it changes any service, then sets name and number and opens the shared state with a
 * fresh block.
 */
#include "side/service_block.h"

#include <cstring>

#include "adc/constants.h"
#include "mivex/abi.h"
#include "service/service.h"
#include "service/text.h"
#include "side/submodule.h"

namespace mivex {

namespace {

struct CodeTypeMap {
    uint32_t encoding;
    uint8_t codeType;
};
constexpr CodeTypeMap kCodeTypes[] = {{0, 2}, {1, 0}, {2, 7}};

} // namespace

uint8_t CodeTypeOf(uint32_t encoding) {
    for (const CodeTypeMap &m : kCodeTypes) {
        if (m.encoding == encoding) return m.codeType;
    }
    // An encoding outside the table passes through, cut to its low 8 bits: 1 is mapped to 0, but 5
    // stays 5.
    return static_cast<uint8_t>(encoding);
}

SrvParamBlock BuildParamBlock(const BaseEnvironment &env, const AdcDescription &desc) {
    SrvParamBlock b;
    // Clears padding as well as fields, so bytes not assigned below are zero.
    std::memset(&b, 0, sizeof b);
    CopyText(b.DlgName, desc.dlgName);
    b.RefGen1 = env.refGen1;
    b.RefGen2 = env.refGen2;
    b.SysRefGen = env.sysRefGen;
    b.BaseExtClk = env.extClk;
    b.RefPvs = env.refPvs;
    b.Bits = static_cast<uint8_t>(desc.bits);
    b.CodeType = CodeTypeOf(desc.encoding);
    b.MinRate = desc.minRate;
    b.MaxRate = desc.maxRate;
    b.InpRange = static_cast<uint16_t>(desc.inpRange);
    b.FifoSize = desc.fifoSize;
    b.AdcCount = static_cast<uint8_t>(desc.adcCount);
    b.AdcRefGen0 = desc.refGen0;
    b.AdcRefGen1 = desc.refGen1;
    b.ExtClk = desc.extClk;
    b.Gain[0] = kInitialGain[0];
    b.Gain[1] = kInitialGain[1];
    b.Version = desc.version;
    b.SubType = desc.subType;
    for (size_t i = 0; i < 4; ++i) b.InpRanges[i] = MillivoltsToVolts(desc.ranges[i]);
    // The length comes from the block's array, so the description's array must be at least as
    // large.
    std::memcpy(b.RangeCal, desc.rangeCal, sizeof b.RangeCal);
    std::memcpy(b.BiasCal, desc.biasCal, sizeof b.BiasCal);
    return b;
}

MIVEX_STATUS CmMivex::BindServices(const SIDE_SRVENTRY *entries) {
    // A name that fills its field has no room for the terminator; cut, it would share the
    // shared block and the mutex of another name with the same first 15 characters.
    for (size_t i = 0; i < services_.size(); ++i)
        if (std::memchr(entries[i].name, '\0', sizeof entries[i].name) == nullptr) return STATUS_BAD_ARG;
    // One failing service does not end the loop: the remaining ones are still bound, and the
    // failure is reported at the end.
    MIVEX_STATUS status = STATUS_OK;
    for (size_t i = 0; i < services_.size(); ++i) {
        CService *s = services_[i];
        s->SetName(entries[i].name);
        s->SetNumber(static_cast<int32_t>(entries[i].number));
        const SrvParamBlock block = BuildParamBlock(baseEnv_, description_);
        s->OpenShared(&block, kParamBlockSize);
        s->SetDlgEntry(SIDE_propDlg);
        if (s->View() == nullptr) status = STATUS_FAILED;
    }
    return status;
}

} // namespace mivex
