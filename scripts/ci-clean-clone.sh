#!/usr/bin/env bash
# The README's two commands from a fresh clone of the committed tree: the first in full, the
# second up to configure and build (its tests are the rest of this same CI run).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(mktemp -d "${TMPDIR:-/tmp}/mivex-clone-XXXXXX")
trap 'rm -rf "$dir"' EXIT
git clone -q --no-local "$PWD" "$dir/repo"
cd "$dir/repo"

start=$SECONDS
rc=0
./scripts/run.sh info >run.log 2>&1 || rc=$?
cat run.log
if [ $rc -eq 0 ]; then
    echo "clean clone: ./scripts/run.sh info: ok ($((SECONDS - start)) s)"
else
    echo "clean clone: ./scripts/run.sh info: FAILED (status $rc)"
    exit 1
fi
start=$SECONDS
./scripts/test.sh --build-only
echo "clean clone: ./scripts/test.sh up to configure and build: ok ($((SECONDS - start)) s)"
