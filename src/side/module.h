// The module interface that services need: register access, serial number, name. It includes
// no service header, so the layers form no cycle.
#pragma once

#include <cstdint>
#include <vector>

#include "mivex/abi.h"

namespace mivex {

class CService;

class CModule {
public:
    CModule();
    virtual ~CModule();
    CModule(const CModule &) = delete;
    CModule &operator=(const CModule &) = delete;

    // Virtual operations in table order.
    virtual void GetServiceList(SIDE_SRVENTRY *entries);
    virtual MIVEX_STATUS ServiceCtrl(uint32_t handle, uint32_t code, void *arg, uint32_t *reply);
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
