#include "adc/adc_srv.h"
#include "mivex/registers.hpp"
#include "service/module.h"

namespace mivex {

uint32_t CAdcSrv::ReadReg(CModule *m, int32_t block, uint32_t reg) {
    REG_ACCESS r{static_cast<uint32_t>(Number()), static_cast<uint32_t>(block), reg, 0};
    m->RegAccess(REGCMD_READ, &r);
    return r.value;
}

void CAdcSrv::WriteReg(CModule *m, int32_t block, uint32_t reg, uint32_t value) {
    REG_ACCESS r{static_cast<uint32_t>(Number()), static_cast<uint32_t>(block), reg, value};
    m->RegAccess(REGCMD_WRITE, &r);
}

void CAdcSrv::UpdateReg(CModule *m, int32_t block, RegField field, uint32_t value) {
    WriteReg(m, block, field.reg, FieldSet(field, ReadReg(m, block, field.reg), value));
}

uint32_t CAdcSrv::ReadField(CModule *m, int32_t block, RegField field) {
    return FieldGet(field, ReadReg(m, block, field.reg));
}

uint32_t CAdcSrv::ReadStatus(CModule *m, int32_t block) {
    REG_ACCESS r{static_cast<uint32_t>(Number()), static_cast<uint32_t>(block), adc_reg::kStatus, 0};
    m->RegAccess(REGCMD_STATUS, &r);
    return r.value;
}

void CAdcSrv::LoadDac(CModule *m, uint32_t dac, uint8_t code) {
    // The code is the starting word and dac goes into bits 11-8: dac 2 with code 0x80 writes
    // 0x280.
    WriteReg(m, mainBlock_, main_reg::kDacLoad, FieldSet(main_reg::kDacNumber, code, dac));
}

} // namespace mivex
