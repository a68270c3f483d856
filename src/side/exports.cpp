// The library's init exports; SIDE_entry and SIDE_propDlg live with the side commands.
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
}
