#!/usr/bin/env bash
# Sets up the machine, builds what the job needs (the driver, the page library and the tool,
# no tests) and runs the tool on the simulated board, or with 'serve' starts mivexd on it.
# Each phase prints its name and its time on standard error; standard output is the program's.
#   ./scripts/run.sh [STEP...]              the Linux build (default step: info)
#   ./scripts/run.sh --win32 [STEP...]      the Windows build under Wine, with the build tree's prefix
#   ./scripts/run.sh serve [mivexd options] the service on the Linux build
set -euo pipefail
cd "$(dirname "$0")/.."
preset=linux-x86 target=mivexctl
case "${1:-}" in
    --win32) preset=win32; shift ;;
    serve) target=mivexd; shift ;;
esac

phase() {
    local name=$1 start=$SECONDS
    shift
    echo "run.sh: $name ..." >&2
    "$@" >/dev/null
    echo "run.sh: $name done ($((SECONDS - start)) s)" >&2
}

phase "setup (packages)" ./scripts/setup.sh
phase "configure ($preset)" cmake --preset "$preset"
phase "build $target and the libraries it loads" cmake --build --preset "$preset" -j 8 --target "$target"
[ "$target" = mivexd ] && exec build/linux-x86/bin/mivexd "$@"
[ "$preset" = linux-x86 ] && exec build/linux-x86/bin/mivexctl "${@:-info}"
cd build/win32
phase "wine prefix" ../../cmake/wine-run.sh --up
status=0
../../cmake/wine-run.sh bin/mivexctl.exe "${@:-info}" || status=$?
../../cmake/wine-run.sh --down
exit $status
