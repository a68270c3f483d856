#!/usr/bin/env bash
# Sets up the machine, builds the Linux flavour and drives the library on the simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh >/dev/null
cmake --preset linux-x86 >/dev/null
cmake --build --preset linux-x86 -j "$(nproc)" >/dev/null
exec build/linux-x86/bin/mivexctl "${@:-info}"
