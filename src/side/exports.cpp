// The library's exports; SIDE_propDlg lives with the side commands, which hand out its address.
#include "mivex/abi.h"
#include "side/side_entry.h"

extern "C" {

MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL SIDE_initData(void **out, const void *idData, const SIDE_PARAM *params,
                                                   int32_t count) {
    return mivex::InitData(out, idData, params, count);
}

MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL SIDE_initAuto(void **out, const void *idData, char *text, uint32_t) {
    return mivex::InitAuto(out, idData, text);
}

MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL SIDE_entry(void *object, void *, int32_t cmd, void *args) {
    return mivex::SideEntry(object, cmd, args);
}
}
