// Configures the ADC on a base module (the simulated board unless a library is named) and
// saves the configuration into a settings-file section.
//   configure_and_save [FILE [SECTION [BASE-LIBRARY[:OPTIONS]]]]
#include <cstdio>
#include <string>

#include "mivex/client.hpp"

int main(int argc, char **argv) {
    const std::string file = argc > 1 ? argv[1] : "mivex-example.ini";
    const std::string section = argc > 2 ? argv[2] : "ADC";
    mivex::OpenOptions options;
    if (argc > 3) options.SetBase(argv[3]);
    const mivex::Device device = mivex::Open(options);
    if (!device.ok()) {
        std::fprintf(stderr, "cannot open the submodule: %s\n", device.error().c_str());
        return 3;
    }
    const mivex::client::AdcService adc = device.adc();

    // External clock of 120 MHz, 60 MS/s, both channels at the 2 V range: each call answers
    // with what the board took.
    const auto clock = adc.SetClock(MIVEX_CLK_EXTERNAL, 120e6);
    const auto rate = adc.SetRate(60e6);
    const auto range0 = adc.SetInputRange(0, 2.0);
    const auto range1 = adc.SetInputRange(1, 2.0);
    for (const mivex::client::Status s : {clock.status, rate.status, range0.status, range1.status}) {
        if (!s.ok()) {
            std::fprintf(stderr, "setting failed: %s\n", s.text().c_str());
            return 1;
        }
    }
    std::printf("clock: %.0f Hz, rate: %.0f Hz, ranges: %g V, %g V\n", clock.value.value, rate.value, range0.value,
                range1.value);

    const mivex::client::Status saved = adc.SaveSettings(file, section);
    std::printf("saved [%s] to %s: %s\n", section.c_str(), mivex::client::AbsolutePath(file).c_str(),
                saved.text().c_str());
    return saved.ok() ? 0 : 1;
}
