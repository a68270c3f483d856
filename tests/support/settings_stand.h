// The test stand shared by the settings benchmark and the save-timing program: the board
// service's parameters, its attachment to a module, and the 200-line settings file.
#pragma once

#include <fstream>
#include <string>
#include <type_traits>

#include "board/mivex_srv.h"
#include "sim_module.h"
#include "stand.h"
#include "temp_folder.h"

namespace mivex::test {

constexpr char kStandSection[] = "MIVEX";
constexpr int kFileLines = 200;
constexpr int32_t kStandSerial = 4711;

// Opens the service's shared parameters and captures the module.
inline void Attach(CAdcMivexSrv &srv, CModule &module, const std::string &name) {
    SrvParamBlock p = StandParams();
    srv.SetName(name.c_str());
    srv.SetNumber(0);
    srv.OpenShared(&p, sizeof p);
    uint32_t result[2] = {0, 0}, reply[2] = {0, 0};
    srv.Dispatch(&module, SRVCMD_CAPTURE, 0, result, reply);
}

// A board service on simulated board kStandSerial, attached under NAME: through a SimModule
// over the board, or through a module of the caller's that takes no board (the board idles).
template <class Module = SimModule>
struct StandRig {
    explicit StandRig(const std::string &name) { Attach(srv, module, name); }
    ~StandRig() { sim_destroy(board); }
    StandRig(const StandRig &) = delete;
    StandRig &operator=(const StandRig &) = delete;

    SimBoard *board = NewBoard(kStandSerial);
    Module module = MakeModule();
    CAdcMivexSrv srv{&module};

private:
    Module MakeModule() {
        if constexpr (std::is_constructible_v<Module, SimBoard *, int32_t>)
            return Module{board, kStandSerial};
        else
            return Module{};
    }
};

// Three other sections, the board section as `srv` saves it, and a tail section up to 200
// lines. Returns the file's text before the tail.
inline std::string WriteStandFile(CAdcMivexSrv &srv, CModule &module, const std::string &path) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "; test stand settings\n";
        for (int s = 0; s < 3; ++s) {
            out << "[Other" << s << "]\n";
            for (int k = 0; k < 25; ++k) out << "Key" << k << "=" << k * 7 << "\t\t\t;note " << k << "\n";
        }
    }
    srv.WriteSettings(&module, path.c_str(), kStandSection);
    std::string text = ReadFile(path);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "[Tail]\n";
    for (int k = lines + 1; k < kFileLines; ++k) out << "Line" << k << "=" << k << "\n";
    return text;
}

} // namespace mivex::test
