// What a service needs of the module object it belongs to: register access, the serial number
// and the name. The module classes of the side layer derive from it and add the service list.
#pragma once

#include <cstdint>

#include "mivex/abi.h"

namespace mivex {

class CModule {
public:
    CModule();
    virtual ~CModule();
    CModule(const CModule &) = delete;
    CModule &operator=(const CModule &) = delete;

    // One access of the base module's registers (a REG_ACCESS record, or REG_ACCESS_DIRECT for
    // REGCMD_DIRECT). This base form reaches no hardware and returns STATUS_OK.
    virtual MIVEX_STATUS RegAccess(uint32_t cmd, void *record);

    // Index (0-15) of the first register block whose ID register holds id, or -1.
    int32_t FindBlock(uint32_t number, uint32_t id);

    const char *Name() const { return name_; }
    int32_t SerialNumber() const { return serial_; }

protected:
    char name_[32];
    int32_t serial_ = -1;
};

} // namespace mivex
