#!/usr/bin/env bash
# Runs the scenarios through the Linux build and through the Windows build under Wine and
# compares what they print (line ends aside). Skips (77) without the Windows build or Wine.
set -u
linux_exe=$1
windows_exe=$2
shift 2
[ -x "$linux_exe" ] || { echo "no $linux_exe"; exit 1; }
if [ ! -f "$windows_exe" ] || ! command -v wine >/dev/null; then
  echo "skipped: no Windows build at $windows_exe or no Wine"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$linux_exe" "$@" | tr -d '\r' >"$out/linux.txt" || { cat "$out/linux.txt"; exit 1; }
wine_run="$(dirname "$0")/../../cmake/wine-run.sh"
windows_args=()
for f in "$@"; do windows_args+=("$(winepath -w "$f" 2>/dev/null || echo "$f")"); done
(cd "$(dirname "$windows_exe")" && "$wine_run" "$windows_exe" "${windows_args[@]}" </dev/null 2>/dev/null) | tr -d '\r' >"$out/windows.txt"
if diff -u "$out/windows.txt" "$out/linux.txt"; then
  echo "$(grep -c ': ' "$out/linux.txt") steps alike"
  exit 0
fi
echo "the builds differ (- Windows, + Linux)"
exit 1
