// One process's submodule as a host makes it: the driver library loaded by path, a submodule
// attached to a simulated board, and its ADC service bound under a chosen name.
#pragma once

#include <memory>
#include <string>
#include <vector>

// The client brings in the Windows headers with the guard that keeps the driver's status names.
#include "mivex/client.hpp"
#if !defined(_WIN32)
#include <unistd.h>
#endif
#include "sim_board.h"

namespace mivex::test {

// The driver library next to the running program.
inline std::string DriverPath() {
    char self[4096] = {};
#if defined(_WIN32)
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self - 1);
    const char *file = "wynmivex.dll";
#else
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const char *file = "libwynmivex.so";
#endif
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.find_last_of("\\/") + 1) + file;
}

class BoundService {
public:
    // Empty on success, else what failed.
    std::string Open(SimBoard *board, const std::string &serviceName) {
        std::string error;
        if (!library_.Open(DriverPath(), &error)) return error;
        const auto made = module_.CreateAuto(library_, {});
        if (!module_.created()) return "create: " + made.status.text();
        client::Status s = module_.Attach(sim_base(board), sim_entry(), "SIMBASE");
        if (!s.ok()) return "attach: " + s.text();
        auto services = module_.Services();
        if (!services.ok() || services.value.empty()) return "services: " + services.status.text();
        std::vector<SIDE_SRVENTRY> entries(1, services.value[0]);
        std::snprintf(entries[0].name, sizeof entries[0].name, "%s", serviceName.c_str());
        entries[0].number = 1;
        s = module_.Bind(entries);
        if (!s.ok()) return "bind: " + s.text();
        adc_ = std::make_unique<client::AdcService>(module_, entries[0].number);
        const auto captured = adc_->Capture();
        if (!captured.ok()) return "capture: " + captured.status.text();
        return {};
    }

    const client::AdcService &Adc() const { return *adc_; }
    SIDE_ENTRY_FN Entry() const { return library_.entry(); }
    void *Object() const { return module_.object(); }

private:
    client::Library library_;
    client::Submodule module_;
    std::unique_ptr<client::AdcService> adc_;
};

} // namespace mivex::test
