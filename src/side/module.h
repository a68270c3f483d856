// The module interface that services need: register access, serial number, name, and the
// routing of service commands to the service of a number.
#pragma once

#include <cstdint>
#include <vector>

#include "mivex/abi.h"
#include "service/service.h"

namespace mivex {

class CModule {
public:
    CModule();
    virtual ~CModule();
    CModule(const CModule &) = delete;
    CModule &operator=(const CModule &) = delete;

    // Virtual operations in table order.
    virtual void GetServiceList(SIDE_SRVENTRY *entries);
    // Defined here so that a caller that knows the module's type runs the routing and the
    // dispatch in its own frame: every service command takes this path.
    virtual MIVEX_STATUS ServiceCtrl(uint32_t handle, uint32_t code, void *arg, uint32_t *reply) {
        const uint32_t number = MIVEX_HANDLE_SERVICE(handle);
        for (CService *s : services_) {
            if (static_cast<uint32_t>(s->Number()) == number)
                return s->Dispatch(this, code, MIVEX_HANDLE_MODE(handle), arg, reply);
        }
        return STATUS_UNSUPPORTED;
    }
    virtual MIVEX_STATUS HasServiceCmd(uint32_t number, uint32_t code);
    virtual MIVEX_STATUS RegAccess(uint32_t cmd, void *record);

    // Index (0-15) of the first register block whose ID register holds id, or -1.
    int32_t FindBlock(uint32_t number, uint32_t id);

    const char *Name() const { return name_; }
    int32_t SerialNumber() const { return serial_; }
    uint32_t ItemCount() const { return itemCount_; }
    const std::vector<CService *> &Services() const { return services_; }
    // Appends to the service list, which does not take ownership.
    void AppendService(CService *service) { services_.push_back(service); }

protected:
    char name_[32];
    int32_t serial_ = -1;
    uint32_t itemCount_ = 0;
    std::vector<CService *> services_; // not owned
};

} // namespace mivex
