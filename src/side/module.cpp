/*
 * Answers listing, routing and query requests from the module's service list, matching on the
 * number each service holds when asked; the listing follows list order, so entry i describes
 * service i.
 */
#include "side/module.h"

#include "service/service.h"
#include "service/text.h"

namespace mivex {

// The array must have room for Services().size() entries, because no capacity is passed in.
void CSideModule::GetServiceList(SIDE_SRVENTRY *entries) {
    for (size_t i = 0; i < services_.size(); ++i) {
        const CService *s = services_[i];
        CopyText(entries[i].name, s->Name());
        entries[i].attributes = s->Attributes();
        entries[i].number = static_cast<uint32_t>(s->Number());
    }
}

MIVEX_STATUS CSideModule::ServiceCtrl(uint32_t handle, uint32_t code, void *arg, uint32_t *reply) {
    const uint32_t number = MIVEX_HANDLE_SERVICE(handle);
    for (CService *s : services_) {
        if (static_cast<uint32_t>(s->Number()) == number)
            return s->Dispatch(this, code, MIVEX_HANDLE_MODE(handle), arg, reply);
    }
    return STATUS_UNSUPPORTED;
}

MIVEX_STATUS CSideModule::HasServiceCmd(uint32_t number, uint32_t code) {
    for (CService *s : services_) {
        if (static_cast<uint32_t>(s->Number()) == number) return s->HasCommand(code);
    }
    return STATUS_UNSUPPORTED;
}

} // namespace mivex
