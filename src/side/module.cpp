#include "side/module.h"

#include <cstring>

#include "service/service.h"
#include "service/text.h"

namespace mivex {

namespace {
constexpr uint32_t kBlockCount = 16;
constexpr uint32_t kIdRegister = 0x100;
} // namespace

CModule::CModule() { std::strcpy(name_, "CMODULE_0000"); }

CModule::~CModule() = default;

void CModule::GetServiceList(SIDE_SRVENTRY *entries) {
    for (size_t i = 0; i < services_.size(); ++i) {
        const CService *s = services_[i];
        CopyText(entries[i].name, s->Name());
        entries[i].attributes = s->Attributes();
        entries[i].number = static_cast<uint32_t>(s->Number());
    }
}

MIVEX_STATUS CModule::HasServiceCmd(uint32_t number, uint32_t code) {
    for (CService *s : services_) {
        if (static_cast<uint32_t>(s->Number()) == number) return s->HasCommand(code);
    }
    return STATUS_UNSUPPORTED;
}

MIVEX_STATUS CModule::RegAccess(uint32_t, void *) { return STATUS_OK; }

int32_t CModule::FindBlock(uint32_t number, uint32_t id) {
    for (uint32_t block = 0; block < kBlockCount; ++block) {
        REG_ACCESS r{number, block, kIdRegister, 0};
        if (RegAccess(REGCMD_READ, &r) != STATUS_OK) return -1;
        if (r.value == id) return static_cast<int32_t>(block);
    }
    return -1;
}

} // namespace mivex
