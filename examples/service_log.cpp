// A 64-bit program on the service: asks mivexd for a sampling rate and appends what the board
// holds to a gzip-compressed log. The driver is 32-bit; mivexd keeps it open and this program
// links only its own libraries (zlib here) and wynmivex::service_client.
//   service_log SOCKET RATE_HZ LOG.gz
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mivex/service_client.hpp"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: service_log SOCKET RATE_HZ LOG.gz\n");
        return 2;
    }
    mivex::service::Client mivexd;
    const mivex::service::Status connected = mivexd.ConnectLocal(argv[1]);
    if (!connected.ok()) {
        std::fprintf(stderr, "service_log: %s\n", connected.message.c_str());
        return 3;
    }
    const double asked = std::strtod(argv[2], nullptr);
    // The rate comes from the clock: the external clock of 120 MHz, divided by a power of two.
    if (!mivexd.SetClock(0x81, 120e6).ok()) return 1;
    const auto rate = mivexd.SetRate(asked);
    if (!rate.ok()) {
        std::fprintf(stderr, "service_log: %s\n", rate.status.message.c_str());
        return 1;
    }
    gzFile log = gzopen(argv[3], "ab");
    if (log == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    gzprintf(log, "asked %.0f Hz, holds %.0f Hz\n", asked, rate.value);
    for (const std::string &w : rate.warnings) gzprintf(log, "  %s\n", w.c_str());
    const int closed = gzclose(log);
    std::printf("sampling rate: asked %.0f Hz, holds %.0f Hz (logged to %s)\n", asked, rate.value, argv[3]);
    return closed == Z_OK ? 0 : 1;
}
