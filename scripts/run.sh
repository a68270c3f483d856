#!/usr/bin/env bash
# Sets up the machine, builds the Linux flavour and drives the library on the simulated board
# (or, with 'serve', starts mivexd on it).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh >/dev/null
cmake --preset linux-x86 >/dev/null
cmake --build --preset linux-x86 -j "$(nproc)" >/dev/null
# "serve [mivexd options]" starts the service instead of the tool.
[ "${1:-}" = serve ] && { shift; exec build/linux-x86/bin/mivexd "$@"; }
exec build/linux-x86/bin/mivexctl "${@:-info}"
