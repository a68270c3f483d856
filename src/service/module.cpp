#include "service/module.h"

#include <cstring>

#include "mivex/registers.hpp"

namespace mivex {

CModule::CModule() { std::strcpy(name_, "CMODULE_0000"); }

CModule::~CModule() = default;

MIVEX_STATUS CModule::RegAccess(uint32_t, void *) { return STATUS_OK; }

int32_t CModule::FindBlock(uint32_t number, uint32_t id) {
    for (uint32_t block = 0; block < kBlockCount; ++block) {
        REG_ACCESS r{number, block, kBlockIdRegister, 0};
        if (RegAccess(REGCMD_READ, &r) != STATUS_OK) return -1;
        if (r.value == id) return static_cast<int32_t>(block);
    }
    return -1;
}

} // namespace mivex
