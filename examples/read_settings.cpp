// Applies a settings-file section to the ADC and prints what the board then holds.
//   read_settings FILE [SECTION [BASE-LIBRARY[:OPTIONS]]]
#include <cstdio>
#include <string>

#include "mivex/client.hpp"

// Exit codes tell the stages apart: 2 for a missing file argument, 3 when the device doesn't open,
// 1 when loading or reading back fails, 0 otherwise.
int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_settings FILE [SECTION [BASE-LIBRARY[:OPTIONS]]]\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::string section = argc > 2 ? argv[2] : "ADC";
    mivex::OpenOptions options;
    if (argc > 3) options.SetBase(argv[3]);
    const mivex::Device device = mivex::Open(options);
    if (!device.ok()) {
        std::fprintf(stderr, "cannot open the submodule: %s\n", device.error().c_str());
        return 3;
    }
    const mivex::client::AdcService adc = device.adc();

    // Checked before anything is printed as the board's state, so a failed load is never followed
    // by values that look like its result.
    const mivex::client::Status loaded = adc.LoadSettings(file, section);
    std::printf("loaded [%s] from %s: %s\n", section.c_str(), file.c_str(), loaded.text().c_str());
    if (!loaded.ok()) return 1;

    // Asked of the service, not taken from the file, so the output shows the values in force after
    // the load.
    const auto clock = adc.Clock();
    const auto rate = adc.Rate();
    std::printf("clock source: 0x%X, clock: %.0f Hz\n", static_cast<unsigned>(clock.value.source), clock.value.value);
    std::printf("sampling rate: %.0f Hz\n", rate.value);
    for (uint32_t ch = 0; ch < 2; ++ch) std::printf("input range (ch %u): %g V\n", ch, adc.InputRange(ch).value);
    // Clock and rate decide the exit code; the input ranges are only printed.
    return clock.ok() && rate.ok() ? 0 : 1;
}
