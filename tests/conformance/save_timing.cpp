// Times the board's settings save (one section of a 200-line file) with this build's profile
// functions: the Windows build runs the kernel's, the Linux build our own. Prints the median and
// the fastest save in microseconds. Usage: save_timing [saves]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings_stand.h"

int main(int argc, char **argv) {
    const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::string folder = mivex::test::MakeTempFolder("save_timing");
    const std::string path = folder + "/save.ini";
    mivex::test::StandRig<> rig("SaveTiming");
    mivex::test::WriteStandFile(rig.srv, rig.module, path);
    std::vector<double> micros;
    for (int i = 0; i < saves; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const MIVEX_STATUS status = rig.srv.WriteSettings(&rig.module, path.c_str(), mivex::test::kStandSection);
        const auto stop = std::chrono::steady_clock::now();
        if (status != STATUS_OK) {
            std::fprintf(stderr, "save failed: %u\n", static_cast<unsigned>(status));
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    mivex::test::RemoveFolder(folder);
    std::sort(micros.begin(), micros.end());
    std::printf("saves %d  median %.1f us  fastest %.1f us\n", saves, micros[micros.size() / 2], micros.front());
    return 0;
}
