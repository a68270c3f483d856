// The socket client built for 64 bits (g++ -m64), driving mivexd: run with the socket path.
#include <cstdio>
#include <string>

#include "mivex/service_client.hpp"

namespace {

int g_failures = 0;

void Expect(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "client64: %s\n", what);
    ++g_failures;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: client64 SOCKET\n");
        return 2;
    }
    mivex::service::Client c;
    const mivex::service::Status connected = c.ConnectLocal(argv[1]);
    if (!connected.ok()) {
        std::fprintf(stderr, "client64: %s\n", connected.message.c_str());
        return 1;
    }
    const auto id = c.Info();
    Expect(id.ok() && id.value.model == "WYNMivex", "info names the model");

    const auto clock = c.SetClock(0x81, 120e6);
    Expect(clock.ok() && clock.value.source == 0x81 && clock.value.value == 120e6, "external clock of 120 MHz");
    const auto rate = c.SetRate(70e6);
    Expect(rate.ok() && rate.value == 60e6, "70 MHz asked, 60 MHz achieved");
    Expect(c.Rate().value == 60e6, "the rate reads back");

    Expect(c.SetInputRange(1, 7).value == 10.0, "range 7 V on ch 1 is 10 V");
    Expect(c.InputRange(1).value == 10.0, "the range reads back");
    Expect(c.SetChanMask(3).value == 3u, "channel mask");

    const auto bad = c.InputRange(5);
    Expect(!bad.ok() && bad.status.name == "STATUS_BAD_ARG", "channel 5 refused");
    const auto unsupported = c.Raw(0xA20, {});
    Expect(!unsupported.ok() && unsupported.status.name == "STATUS_UNSUPPORTED", "raw 0xA20 unsupported");
    const auto raw = c.Raw(0xA01, {0, 0});
    Expect(raw.ok() && raw.value.size() == 4, "raw 0xA01 gives its record back");
    Expect(c.Rate().ok(), "the connection lives on after errors");
    return g_failures == 0 ? 0 : 1;
}
