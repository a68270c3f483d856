#!/usr/bin/env bash
# Runs a Windows program under Wine with the build tree's own prefix.
# --up creates the prefix (once) and starts a persistent wineserver; --down stops it.
set -u
here=$(pwd)
while [ ! -f "$here/CMakeCache.txt" ] && [ "$here" != / ]; do here=$(dirname "$here"); done
export WINEPREFIX="${MIVEX_WINEPREFIX:-$here/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
case "${1:-}" in
  --up)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot -i >/dev/null 2>&1 || exit 1; fi
    # The server and the services that the first program starts outlive the tests: they must
    # not hold the output pipes of a test, or CTest waits for them forever.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot </dev/null >/dev/null 2>&1
    exit 0 ;;
  --down)
    wineserver -k 2>/dev/null
    exit 0 ;;
esac
exec wine "$@"
