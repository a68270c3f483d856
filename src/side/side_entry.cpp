#include "side/side_entry.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "platform/host_log.h"
#include "service/service.h"
#include "service/text.h"
#include "side/submodule.h"

namespace mivex {

namespace {

constexpr const char kModelName[] = "WYNMivex";
constexpr uint32_t kVersionWord0 = 0x00010000;
constexpr uint32_t kVersionWord1 = 0;
// GetInfo clears from this offset on, so what lies before the type field stays as the caller wrote
// it.
constexpr size_t kInfoZeroFrom = offsetof(SIDE_INFO, type);

// The host hands the object back as the pointer it received from an init export.
CmMivex *ModuleOf(void *object) { return static_cast<CmMivex *>(static_cast<CModule *>(object)); }
// The pointer leaves as a CModule pointer because a void pointer must be cast back to the type it
// came from; ModuleOf and SIDE_propDlg both start from CModule.
void *ObjectOf(CmMivex *module) { return static_cast<CModule *>(module); }

template <typename T>
T *Args(void *args) {
    return static_cast<T *>(args);
}

MIVEX_STATUS Ok(CmMivex *, void *) { return STATUS_OK; }
MIVEX_STATUS SideOk(CmMivex *, void *) { return STATUS_SIDE_OK; }
MIVEX_STATUS BadSideCmd(CmMivex *, void *) { return STATUS_BAD_SIDE_CMD; }

MIVEX_STATUS Attach(CmMivex *m, void *args) {
    if (args == nullptr) return STATUS_BAD_ARG;
    return m->Attach(*Args<SIDE_ATTACH>(args));
}

MIVEX_STATUS Delete(CmMivex *m, void *) {
    delete m;
    return STATUS_OK;
}

MIVEX_STATUS GetInfo(CmMivex *m, void *args) {
    if (args == nullptr || Args<SIDE_INFO_ARGS>(args)->info == nullptr) return STATUS_BAD_ARG;
    SIDE_INFO *info = Args<SIDE_INFO_ARGS>(args)->info;
    // The caller's size is the end of the cleared range, so bytes past it are untouched. The
    // minimum is checked before anything is written, which leaves a record that is too short
    // unchanged.
    const uint32_t size = info->size;
    if (size < SIDE_INFO_MIN_SIZE) return STATUS_BUF_TOO_SMALL;
    std::memset(reinterpret_cast<uint8_t *>(info) + kInfoZeroFrom, 0, size - kInfoZeroFrom);
    info->type = m->Type();
    CopyText(info->model, kModelName);
    info->version0 = kVersionWord0;
    info->version1 = kVersionWord1;
    return STATUS_OK;
}

MIVEX_STATUS CheckString(CmMivex *, void *args) {
    if (args == nullptr || Args<SIDE_STRING_ARGS>(args)->text == nullptr) return STATUS_BAD_ARG;
    // Only the first character is looked at: any text that is not empty gives STATUS_SIDE_OK.
    return Args<SIDE_STRING_ARGS>(args)->text[0] != '\0' ? STATUS_SIDE_OK : STATUS_EMPTY_STRING;
}

MIVEX_STATUS GetCount(CmMivex *m, void *args) {
    if (args == nullptr || Args<SIDE_COUNT>(args)->count == nullptr) return STATUS_BAD_ARG;
    SIDE_COUNT *c = Args<SIDE_COUNT>(args);
    *c->count = m->ItemCount();
    // The count has already been stored, so a caller whose capacity is too small also learns how
    // much is needed.
    return c->capacity < m->ItemCount() ? STATUS_BUF_TOO_SMALL : STATUS_OK;
}

MIVEX_STATUS GetVersion(CmMivex *, void *args) {
    if (args == nullptr || Args<SIDE_VERSION_ARGS>(args)->version == nullptr) return STATUS_BAD_ARG;
    SIDE_VERSION *v = Args<SIDE_VERSION_ARGS>(args)->version;
    v->version0 = kVersionWord0;
    v->version1 = kVersionWord1;
    return STATUS_OK;
}

// Side command 11: every service command.
MIVEX_STATUS ServiceCtrl(CmMivex *m, void *args) {
    if (args == nullptr) return STATUS_BAD_ARG;
    SIDE_CTRL *ctrl = Args<SIDE_CTRL>(args);
    uint32_t reply[2] = {0, 0};
    const MIVEX_STATUS status = m->ServiceCtrl(ctrl->handle, ctrl->code, ctrl->arg, reply);
    // A non-zero first word means the service answered through the reply, and the record is
    // changed whatever the status is. With zero the record goes back as it came.
    if (reply[0] != 0) {
        ctrl->code = reply[0];
        std::memcpy(&ctrl->arg, &reply[1], sizeof ctrl->arg);
    }
    return status;
}

// The checks both service-list commands share: the count is reported even when the caller's
// array is too small.
MIVEX_STATUS CheckServiceList(CmMivex *m, SIDE_SRVLIST *list) {
    if (list == nullptr) return STATUS_BAD_ARG;
    const uint32_t count = static_cast<uint32_t>(m->Services().size());
    list->count = count;
    if (list->capacity < count) return STATUS_BUF_TOO_SMALL;
    // With no services a null array is accepted, since no entry will be read or written.
    if (count > 0 && list->entries == nullptr) return STATUS_BAD_ARG;
    return STATUS_OK;
}

MIVEX_STATUS SetServices(CmMivex *m, void *args) {
    SIDE_SRVLIST *list = Args<SIDE_SRVLIST>(args);
    // Null args need no test of their own: the cast keeps them null and CheckServiceList refuses
    // them.
    const MIVEX_STATUS status = CheckServiceList(m, list);
    if (status != STATUS_OK) return status;
    return m->BindServices(list->entries);
}

MIVEX_STATUS GetServices(CmMivex *m, void *args) {
    SIDE_SRVLIST *list = Args<SIDE_SRVLIST>(args);
    const MIVEX_STATUS status = CheckServiceList(m, list);
    if (status != STATUS_OK) return status;
    m->GetServiceList(list->entries);
    return STATUS_OK;
}

MIVEX_STATUS HasServiceCmd(CmMivex *m, void *args) {
    if (args == nullptr) return STATUS_BAD_ARG;
    const SIDE_HASCMD *q = Args<SIDE_HASCMD>(args);
    return m->HasServiceCmd(q->number, q->code);
}

using SideHandler = MIVEX_STATUS (*)(CmMivex *m, void *args);

// A row's position in the table is its command number, so rows must not be moved or removed. Rows
// left out at the end are zero-initialised, which is what gives them a null handler.
struct SideCommand {
    SideHandler handler; // null: no such command
    bool needsObject;
};

// Side commands 0 to 46; those not listed have no handler.
constexpr std::array<SideCommand, SIDECMD_COUNT> kSideCommands = {{
    {Attach, true},        // 0
    {Delete, false},       // 1: a null object is no error
    {Ok, false},           // 2
    {Ok, false},           // 3
    {GetInfo, true},       // 4
    {CheckString, false},  // 5
    {SideOk, false},       // 6
    {GetCount, true},      // 7
    {GetVersion, false},   // 8
    {BadSideCmd, false},   // 9
    {BadSideCmd, false},   // 10
    {ServiceCtrl, true},   // 11
    {Ok, false},           // 12
    {Ok, false},           // 13
    {SetServices, true},   // 14
    {GetServices, true},   // 15
    {Ok, false},           // 16
    {Ok, false},           // 17
    {HasServiceCmd, true}, // 18
}};

// Allocation failures anywhere in creation end here: the object is gone, the host gets a status.
MIVEX_STATUS Create(const char *failureText, void **out, const void *idData, char *text, const SIDE_PARAM *params,
                    int32_t count, bool fromList) {
    if (out == nullptr) return STATUS_BAD_ARG;
    if (fromList && count > 0 && params == nullptr) return STATUS_BAD_ARG;
    try {
        std::unique_ptr<CmMivex> m(fromList ? new CmMivex(reinterpret_cast<const ParamEntry *>(params), count)
                                            : new CmMivex());
        const MIVEX_STATUS status = m->Initialise(static_cast<const uint8_t *>(idData), text);
        if (static_cast<int32_t>(status) < 1) return status;
        const MIVEX_STATUS type = m->Type();
        *out = ObjectOf(m.release());
        return type;
    } catch (const std::bad_alloc &) {
        platform::HostPrint(platform::kDriverLogKind, platform::kDriverLogSource, failureText);
        return STATUS_NO_MEMORY;
    } catch (...) {
        return STATUS_FAILED;
    }
}

} // namespace

MIVEX_STATUS InitData(void **out, const void *idData, const SIDE_PARAM *params, int32_t count) {
    return Create("<SIDE_initData> No enough memory", out, idData, nullptr, params, count, true);
}

// With no list the object has no parameter records, so nothing overrides the type and version read
// from the ID data.
MIVEX_STATUS InitAuto(void **out, const void *idData, char *text) {
    return Create("<SIDE_initAuto> No enough memory", out, idData, text, nullptr, 0, false);
}

// Nothing thrown inside leaves: an allocation failure is STATUS_NO_MEMORY, anything else
// STATUS_FAILED.
MIVEX_STATUS SideEntry(void *object, int32_t cmd, void *args) {
    // The negative test must come before the cast to size_t below, which would turn -1 into a huge
    // index.
    if (cmd < 0 || cmd >= static_cast<int32_t>(kSideCommands.size())) return STATUS_BAD_SIDE_CMD;
    const SideCommand &c = kSideCommands[static_cast<size_t>(cmd)];
    if (c.handler == nullptr) return STATUS_BAD_SIDE_CMD;
    if (c.needsObject && object == nullptr) return STATUS_BAD_ARG;
    try {
        // Handlers whose row does not require an object may receive null here and must not use it
        // unchecked.
        return c.handler(object != nullptr ? ModuleOf(object) : nullptr, args);
    } catch (const std::bad_alloc &) {
        return STATUS_NO_MEMORY;
    } catch (...) {
        return STATUS_FAILED;
    }
}

} // namespace mivex

// The unnamed second argument only fills its place in the call signature and is ignored.
extern "C" MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL SIDE_entry(void *object, void *, int32_t cmd, void *args) {
    return mivex::SideEntry(object, cmd, args);
}

// The page library's register access; the address handed to the services at binding.
extern "C" MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL SIDE_propDlg(uint32_t cmd, void *object, void *record) {
    if (object == nullptr) return STATUS_OK;
    // The outcome of the access is never reported to the page library, nor is any failure.
    try {
        // This is a virtual call: before attaching, CSubModule::RegAccess returns
        // STATUS_UNSUPPORTED without reaching a register, and that status is dropped here.
        static_cast<mivex::CModule *>(object)->RegAccess(cmd, record);
    } catch (...) {
        return STATUS_OK;
    }
    return STATUS_OK;
}
