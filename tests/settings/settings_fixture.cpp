#include "settings_fixture.h"

#include "board/mivex_srv.h"
#include "service/text.h"

namespace mivex::test {

Rig::Rig(ServiceKind kind, uint32_t subType) {
    const int32_t serial = FreshSerial();
    board_ = NewBoard(static_cast<uint32_t>(serial));
    module_ = std::make_unique<SimModule>(board_, serial);
    if (kind == ServiceKind::Board)
        srv_ = std::make_unique<CAdcMivexSrv>(module_.get());
    else
        srv_ = std::make_unique<CAdcSrv>(module_.get());
    const SrvParamBlock params = StandParams(subType);
    srv_->SetName(kind == ServiceKind::Board ? "ADCMIVEX" : "ADCGEN");
    srv_->SetNumber(kServiceNumber);
    srv_->OpenShared(&params, sizeof params);
    uint32_t result[2] = {0, 0};
    uint32_t reply[2] = {0, 0};
    srv_->Dispatch(module_.get(), SRVCMD_CAPTURE, 0, result, reply);
}

Rig::~Rig() {
    // The service was given a pointer to the module, and the module one to the board, so they are
    // released in reverse order of creation.
    srv_.reset();
    module_.reset();
    sim_destroy(board_);
}

MIVEX_STATUS Rig::Settings(uint32_t code, const std::string &path, const char *section) {
    SettingsFileArgs args{};
    CopyText(args.path, path.c_str());
    CopyText(args.section, section);
    return Cmd(code, &args);
}

MIVEX_STATUS Rig::Save(const std::string &path, const char *section) {
    return Settings(ADC_WRITE_SETTINGS, path, section);
}
MIVEX_STATUS Rig::Load(const std::string &path, const char *section) {
    return Settings(ADC_READ_SETTINGS, path, section);
}

MIVEX_STATUS Rig::Cmd(uint32_t code, void *arg) {
    uint32_t reply[2] = {0, 0};
    return srv_->Dispatch(module_.get(), code, 0, arg, reply);
}

std::vector<uint32_t> Rig::Registers() const {
    std::vector<uint32_t> regs;
    // The order is fixed, ADC block first and main block second, so two rigs' lists can be
    // compared element by element.
    for (uint32_t block : {static_cast<uint32_t>(srv_->AdcBlock()), kMain}) {
        for (uint32_t reg = 0; reg < 32; ++reg) regs.push_back(sim_get(board_, block, reg));
    }
    return regs;
}

void ExpectKeys(const std::string &path, const char *section,
                const std::vector<std::pair<const char *, std::string>> &keys) {
    for (const auto &[key, value] : keys) EXPECT_EQ(IniGet(path, section, key), value) << key;
}

} // namespace mivex::test
