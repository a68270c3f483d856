// The module classes below CModule: a submodule reached through its base module, the ADC
// submodule, and CmMivex, the object the init exports hand to the host.
#pragma once

#include <cstdint>
#include <memory>

#include "side/description.h"
#include "side/module.h"

namespace mivex {

// A module that sits on a base module and reaches registers through its entry function.
class CSubModule : public CSideModule {
public:
    CSubModule() = default;
    ~CSubModule() override;

    // Without a base entry function (before attaching) nothing is called.
    MIVEX_STATUS RegAccess(uint32_t cmd, void *record) override;

    // Takes the serial number from the base module when none is known, stores the entry
    // function and the base-module object, and names the module after the base.
    MIVEX_STATUS Attach(const SIDE_ATTACH &attach);

    uint32_t Type() const { return type_; }
    uint32_t Version() const { return version_; }
    const BaseParams *BaseParameters() const { return baseParams_.get(); }
    const BaseEnvironment &BaseEnv() const { return baseEnv_; }
    const char *BaseName() const { return baseName_; }

protected:
    uint32_t type_ = 0xFFFF;
    uint32_t version_ = 0xFF;
    std::unique_ptr<BaseParams> baseParams_;
    BaseEnvironment baseEnv_;
    char baseName_[32] = {};
    MIVEX_BASE_ENTRY baseEntry_ = nullptr;
    void *baseObject_ = nullptr;
};

class CAdcSubModule : public CSubModule {};

// The object the init exports hand to the host.
class CmMivex final : public CAdcSubModule {
public:
    // Built by the auto init: no parameter records.
    CmMivex();
    // Built from the host's parameter list: both parameter records are read from it.
    CmMivex(const ParamEntry *entries, int32_t count);
    ~CmMivex() override;

    // Identity, serial check, description and services. STATUS_SIDE_OK or a failure status.
    // idData may be null; text, when given, receives at most 128 bytes of identity text.
    MIVEX_STATUS Initialise(const uint8_t *idData, char *text);

    // Names, numbers and opens the shared state of service i with entries[i]. STATUS_BAD_ARG,
    // with nothing bound, when a name has no terminator within its field; STATUS_FAILED when a
    // service is left without its shared block.
    MIVEX_STATUS BindServices(const SIDE_SRVENTRY *entries);

    const SubmoduleParams *SubParameters() const { return subParams_.get(); }
    const AdcDescription &Description() const { return description_; }
    uint32_t IdentityVersion() const { return identityVersion_; }
    uint32_t IdentityType() const { return identityType_; }
    CService *AdcService() const { return adcService_.get(); }

private:
    void CreateServices();

    // Declared before the service so that the service is deleted first.
    std::unique_ptr<SubmoduleParams> subParams_;
    AdcDescription description_;
    uint32_t identityVersion_ = kDefaultIdentityVersion;
    uint32_t identityType_ = 0xFFFF;
    std::unique_ptr<CService> adcService_;
};

// Size of the identity text buffer of the auto init.
constexpr size_t kIdentityTextSize = 128;

} // namespace mivex
