/*
 * Builds the submodule's state from ID data and host parameters and forwards register accesses to
 * the base module. Initialise comes first and creates the services; Attach then stores the base
 * entry function and object that RegAccess needs.
 */
#include "side/submodule.h"

#include <cstdio>
#include <cstring>

#include "service/service.h"
#include "service/text.h"

namespace mivex {

// The init export casts the host's SIDE_PARAM array to ParamEntry, so size and value offset must
// agree.
static_assert(sizeof(ParamEntry) == sizeof(SIDE_PARAM), "parameter entry layout");
static_assert(offsetof(ParamEntry, value) == offsetof(SIDE_PARAM, value), "parameter entry layout");

CSubModule::~CSubModule() = default;

MIVEX_STATUS CSubModule::RegAccess(uint32_t cmd, void *record) {
    if (baseEntry_ == nullptr) return STATUS_UNSUPPORTED;
    if (record == nullptr) return STATUS_BAD_ARG;
    return baseEntry_(baseObject_, nullptr, cmd, record);
}

MIVEX_STATUS CSubModule::Attach(const SIDE_ATTACH &attach) {
    if (attach.base == nullptr) return STATUS_BAD_ARG;
    // -1 is the all-bits-set serial left when the ID data has no identity record.
    if (serial_ == -1) {
        std::memcpy(&serial_, static_cast<const uint8_t *>(attach.base) + MIVEX_BASE_SERIAL_OFFSET, sizeof serial_);
    }
    baseEntry_ = attach.entry;
    baseObject_ = attach.base;
    CopyText(baseName_, attach.baseName);
    // Replaces the "CWYN_" name that Initialise made from the serial.
    CopyText(name_, baseName_);
    return STATUS_OK;
}

CmMivex::CmMivex() = default;

CmMivex::CmMivex(const ParamEntry *entries, int32_t count) {
    baseParams_ = std::make_unique<BaseParams>(ReadBaseParams(entries, count));
    subParams_ = std::make_unique<SubmoduleParams>(ReadSubmoduleParams(entries, count));
}

CmMivex::~CmMivex() = default;

MIVEX_STATUS CmMivex::Initialise(const uint8_t *idData, char *text) {
    const IdIdentityScan ids = ScanIdentity(idData, kIdDataMaxSize);
    type_ = ids.identity.type;
    version_ = ids.identity.version;
    serial_ = static_cast<int32_t>(ids.identity.serial);
    // Checked before any service exists, so a mismatch leaves nothing to undo.
    if (!SerialMatches(serial_, baseParams_.get())) return STATUS_FAILED;
    std::snprintf(name_, sizeof name_, "CWYN_%X", static_cast<unsigned>(serial_));
    if (text != nullptr) FormatIdentity(text, kIdentityTextSize, type_, version_, serial_);

    baseEnv_ = MergeBaseEnvironment(ids.clocks, baseParams_.get());
    if (baseParams_ != nullptr) {
        // -1 keeps the ID data's value. The overrides come after FormatIdentity, so the text shows
        // the values before them.
        if (baseParams_->wyn != -1) type_ = static_cast<uint32_t>(baseParams_->wyn);
        if (baseParams_->ver != -1) version_ = static_cast<uint32_t>(baseParams_->ver);
    }

    const IdDescriptionScan desc = ScanDescription(idData, kIdDataMaxSize);
    // Without an identity record the members keep their defaults.
    if (desc.identity.found) {
        identityVersion_ = desc.identity.version;
        identityType_ = desc.identity.type;
    }
    description_ = MergeAdcDescription(desc, subParams_.get());

    itemCount_ = 0;
    CreateServices();
    return STATUS_SIDE_OK;
}

} // namespace mivex
