// The module object as the side commands see it: the services' module interface and the list of
// services, with the routing of service commands to the service of a number.
#pragma once

#include <cstdint>
#include <vector>

#include "mivex/abi.h"
#include "service/module.h"

namespace mivex {

class CService;

class CSideModule : public CModule {
public:
    // Virtual operations in table order.
    virtual void GetServiceList(SIDE_SRVENTRY *entries);
    // The command goes to the first service of the handle's number; STATUS_UNSUPPORTED when none.
    virtual MIVEX_STATUS ServiceCtrl(uint32_t handle, uint32_t code, void *arg, uint32_t *reply);
    virtual MIVEX_STATUS HasServiceCmd(uint32_t number, uint32_t code);

    uint32_t ItemCount() const { return itemCount_; }
    const std::vector<CService *> &Services() const { return services_; }
    // Appends to the service list, which does not take ownership.
    void AppendService(CService *service) { services_.push_back(service); }

protected:
    uint32_t itemCount_ = 0;
    std::vector<CService *> services_; // not owned
};

} // namespace mivex
