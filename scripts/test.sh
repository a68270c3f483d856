#!/usr/bin/env bash
# Sets up the machine, builds both flavours in parallel and runs every test of both.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

presets=(linux-x86 win32)
jobs=$(nproc)
pids=()
for p in "${presets[@]}"; do
  ( start=$SECONDS
    cmake --preset "$p" >"build-$p.log" 2>&1 && cmake --build --preset "$p" -j "$jobs" >>"build-$p.log" 2>&1
    rc=$?; echo "build $p: $((SECONDS - start)) s"; [ $rc -eq 0 ] || { tail -50 "build-$p.log"; exit $rc; } ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

status=0
for p in "${presets[@]}"; do
  start=$SECONDS
  ctest --preset "$p" || status=1
  echo "tests $p: $((SECONDS - start)) s"
done
exit $status
