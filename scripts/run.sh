#!/usr/bin/env bash
# Sets up the machine, builds what the job needs (the driver, the page library and the tool,
# no tests) and runs the tool on the simulated board, or with 'serve' starts mivexd on it.
# Each phase prints its name and its time on standard error; standard output is the program's.
# The program runs in the folder the script was started from, so relative paths in its
# arguments (settings files, parameter lists) mean what they mean there.
#   ./scripts/run.sh [STEP...]              the Linux build (default step: info)
#   ./scripts/run.sh --win32 [STEP...]      the Windows build under Wine, with the build tree's prefix
#   ./scripts/run.sh serve [mivexd options] the service on the Linux build
# MIVEX_JOBS sets the build's parallel jobs (default: the machine's cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${MIVEX_JOBS:-$(nproc)}
preset=linux-x86 target=mivexctl
case "${1:-}" in
    --win32) preset=win32; shift ;;
    serve) target=mivexd; shift ;;
esac

phase() {
    local name=$1 start=$SECONDS
    shift
    echo "run.sh: $name ..." >&2
    (cd "$root" && "$@") >/dev/null
    echo "run.sh: $name done ($((SECONDS - start)) s)" >&2
}

phase "setup (packages)" ./scripts/setup.sh
phase "configure ($preset)" cmake --preset "$preset"
phase "build $target and the libraries it loads" cmake --build --preset "$preset" -j "$jobs" --target "$target"
bin=$root/build/$preset/bin
[ "$target" = mivexd ] && exec "$bin/mivexd" "$@"
[ "$preset" = linux-x86 ] && exec "$bin/mivexctl" "${@:-info}"
export MIVEX_WINEPREFIX=$root/build/win32/wineprefix
phase "wine prefix" "$root/cmake/wine-run.sh" --up
status=0
"$root/cmake/wine-run.sh" "$bin/mivexctl.exe" "${@:-info}" || status=$?
"$root/cmake/wine-run.sh" --down
exit $status
