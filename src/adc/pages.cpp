/*
 * Opens a service's property pages: loads the library named in the parameter block, looks up its
 * entry point and calls it with a fresh page-info record. After a successful run the library stays
 * loaded and args->handle identifies it, while failures past loading unload it first.
 */
#include "adc/pages.h"

#include <cstring>
#include <new>

#include "adc/adc_srv.h"
#include "platform/dynlib.h"

namespace mivex {

namespace {
constexpr char kPagesEntry[] = "INFO_InitPages";
} // namespace

MIVEX_STATUS RunPropertyPages(CAdcSrv &service, CModule *module, PropPagesArgs *args) {
    if (module == nullptr || args == nullptr) return STATUS_BAD_ARG;
    const SrvParamBlock *params = service.Params();
    if (params == nullptr) return STATUS_FAILED;
    // The name field lives in memory other processes write: never trust it to be terminated.
    char name[sizeof params->DlgName + 1];
    std::memcpy(name, params->DlgName, sizeof params->DlgName);
    name[sizeof params->DlgName] = '\0';

    uintptr_t library = 0;
    try {
        library = platform::LoadLibraryByName(name);
    } catch (const std::bad_alloc &) {
        args->handle = 0;
        return STATUS_NO_MEMORY;
    }
    args->handle = static_cast<uint32_t>(library);
    // The handle is stored before this test, so the caller also sees what a failed load returned.
    if (!platform::LibraryLoaded(library)) return STATUS_FAILED;
    const auto initPages = reinterpret_cast<MIVEX_INFO_INITPAGES>(platform::FindSymbol(library, kPagesEntry));
    if (initPages == nullptr) {
        platform::UnloadLibrary(library);
        return STATUS_FAILED;
    }
    void *record = service.GetPageInfo(module);
    if (record == nullptr) {
        platform::UnloadLibrary(library);
        return STATUS_NO_MEMORY;
    }
    uint32_t output = 0;
    args->result = initPages(module, service.DlgEntry(), &service, &output, record);
    args->output = output;
    // The record lives only for the call, so the entry must copy whatever its pages need later.
    service.FreePageInfo(record);
    return STATUS_OK;
}

} // namespace mivex
