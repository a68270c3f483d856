// Services bound to simulated boards, and settings files to save them to and load them from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "adc_fixture.h"
#include "ini_get.h"
#include "temp_folder.h"

namespace mivex::test {

enum class ServiceKind { Generic, Board };

// One service on its own simulated board, bound and captured as the host would.
class Rig {
public:
    Rig(ServiceKind kind, uint32_t subType = 0);
    ~Rig();
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    MIVEX_STATUS Save(const std::string &path, const char *section);
    MIVEX_STATUS Load(const std::string &path, const char *section);
    // An ADC command as a host sends it.
    MIVEX_STATUS Cmd(uint32_t code, void *arg);
    // ADC and main block registers 0-31, what the settings describe.
    std::vector<uint32_t> Registers() const;

    CAdcSrv &srv() { return *srv_; }
    CModule *m() { return module_.get(); }
    SrvParamBlock &params() { return *srv_->Params(); }
    uint32_t Reg(uint32_t block, uint32_t reg) const { return sim_get(board_, block, reg); }
    uint32_t AdcReg(uint32_t reg) const { return Reg(static_cast<uint32_t>(srv_->AdcBlock()), reg); }
    void SetAdcReg(uint32_t reg, uint32_t value) {
        sim_set(board_, static_cast<uint32_t>(srv_->AdcBlock()), reg, value);
    }

private:
    MIVEX_STATUS Settings(uint32_t code, const std::string &path, const char *section);

    SimBoard *board_ = nullptr;
    std::unique_ptr<SimModule> module_;
    std::unique_ptr<CAdcSrv> srv_;
};

using SettingsTest = TempDirTest;

// Expects each key of the section to hold its value ("(absent)": no such key).
void ExpectKeys(const std::string &path, const char *section,
                const std::vector<std::pair<const char *, std::string>> &keys);

} // namespace mivex::test
