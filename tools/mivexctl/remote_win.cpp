#include "remote.h"

#include "run_steps.h"
#include "steps.h"

namespace mivexctl {

// The Windows build reaches mivexd's named pipe through no client yet.
int RunRemote(const Options &, const std::vector<Step> &) {
    PrintError("--connect is not available in the Windows build: run mivexctl on the board's own machine");
    return kExitUsage;
}

} // namespace mivexctl
