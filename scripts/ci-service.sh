#!/usr/bin/env bash
# The service's tests with Debian's interpreter (the one that has pytest, whatever python3 comes
# first on PATH): "linux" runs them all on the Linux mivexd (the 64-bit C++ client and the load
# test among them), "wine" the subset that applies to mivexd.exe under Wine over TCP loopback
# with the token, in a Wine prefix of its own so the win32 test lane's prefix is never shared.
# MIVEXD names another build's mivexd for "linux" (the sanitizer build's in the full run).
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3
case "${1:-}" in
  linux)
    exec "$python" -m pytest python -q -p no:cacheprovider ;;
  wine)
    export MIVEX_WINEPREFIX=$PWD/build/win32/wineprefix-service
    cmake/wine-run.sh --up
    rc=0
    MIVEXD_WINE=1 "$python" -m pytest python -q -p no:cacheprovider || rc=$?
    cmake/wine-run.sh --down
    exit $rc ;;
  *)
    echo "usage: $0 linux|wine" >&2
    exit 2 ;;
esac
