#include "mivex/abi.h"

extern "C" {

MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL SIDE_initData(void **, const void *, const SIDE_PARAM *, int32_t) {
    return STATUS_UNSUPPORTED;
}
MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL SIDE_initAuto(void **, const void *, char *, uint32_t) {
    return STATUS_UNSUPPORTED;
}
MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL SIDE_propDlg(uint32_t, void *, void *) { return STATUS_OK; }
MIVEX_EXPORT MIVEX_STATUS MIVEX_CALL SIDE_entry(void *, void *, int32_t, void *) { return STATUS_BAD_SIDE_CMD; }

}
