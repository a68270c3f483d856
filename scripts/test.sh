#!/usr/bin/env bash
# Sets up the machine, builds both flavours in parallel and runs every test of both (the soak
# test among the Linux ones, for MIVEX_SOAK_SECONDS), and beside them the rest of the CI matrix:
# the sanitizer build's tests, valgrind, the fuzz smoke runs, the distributed Tango lane, the
# static checks and the clean-clone check. Every part has a time limit and prints its time.
#   (no argument)  everything
#   --build-only   set up, configure and build both flavours, run nothing
#   --basic        only the two flavours' tests and install checks (no sanitizers, valgrind,
#                  fuzzing, static checks)
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: $0 [--basic | --build-only]" >&2; }
mode=full
if [ $# -gt 0 ]; then
    case $# in 1) ;; *) usage; exit 2 ;; esac
    case $1 in --basic | --build-only) mode=$1 ;; *) usage; exit 2 ;; esac
fi
./scripts/setup.sh

export CI_LOG_DIR=$PWD/build/ci
rm -rf "$CI_LOG_DIR"
. scripts/ci-lib.sh
total_start=$SECONDS

presets=(linux-x86 win32)
[ "$mode" = full ] && presets+=(asan)
jobs=$(nproc)

pids=()
for p in "${presets[@]}"; do
    ci_part "build-$p" 1800 bash -c 'cmake --preset "$1" && cmake --build --preset "$1" -j "$2"' _ "$p" "$jobs" &
    pids+=($!)
done
[ "$mode" = full ] && { ci_part build-fuzz 1800 ./scripts/ci-fuzz.sh build & pids+=($!); }
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ $status -eq 0 ] || exit 1
[ "$mode" = --build-only ] && exit 0

# Native tests share /dev/shm and /tmp names, so the native parts run one after the other;
# Wine's named objects live in its own server, the fuzzers use names of their own.
native() {
    local rc=0
    ci_part tests-linux-x86 1200 env MIVEX_SOAK_SECONDS="${MIVEX_SOAK_SECONDS:-60}" ctest --preset linux-x86 || rc=1
    ci_part service-linux 600 ./scripts/ci-service.sh linux || rc=1
    [ "$mode" = full ] || return $rc
    ci_part tests-asan 1200 ctest --preset asan || rc=1
    ci_part service-asan 600 env MIVEXD="$PWD/build/asan/bin/mivexd" ./scripts/ci-service.sh linux || rc=1
    ci_part valgrind 1200 ./scripts/ci-valgrind.sh || rc=1
    return $rc
}
lanes=()
native & lanes+=($!)
ci_part tests-win32 1200 ctest --preset win32 & lanes+=($!)
ci_part service-wine 900 ./scripts/ci-service.sh wine & lanes+=($!)
for p in linux-x86 win32; do
    ci_part "install-$p" 600 ./scripts/ci-install.sh "$p" & lanes+=($!)
done
if [ "$mode" = full ]; then
    ci_part tango-distributed 300 ./scripts/ci-tango.sh & lanes+=($!)
    ci_part fuzz 900 ./scripts/ci-fuzz.sh run & lanes+=($!)
    ( rc=0
      ci_part static-checks 600 ./scripts/ci-static.sh || rc=1
      ci_part clean-clone 1800 ./scripts/ci-clean-clone.sh || rc=1
      exit $rc ) & lanes+=($!)
fi
for pid in "${lanes[@]}"; do wait "$pid" || status=1; done

echo "total: $((SECONDS - total_start)) s"
exit $status
