#!/usr/bin/env bash
# The Python client as a wheel, built by Debian's python3-build and python3-wheel without a
# package index, from a copy of python/ so that the tree keeps no build leftovers.
#   build-wheel.sh [OUT_DIR]    (default build/python); prints the wheel's path
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/python}")
python=${PYTHON:-/usr/bin/python3}
work=$(mktemp -d "${TMPDIR:-/tmp}/mivex-wheel.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/src"
cp python/pyproject.toml "$work/src/"
# Every package of python/ (the tests are none), without the interpreter's caches.
for init in python/*/__init__.py; do
    pkg=$(dirname "$init")
    mkdir "$work/src/${pkg#python/}"
    find "$pkg" -maxdepth 1 -type f \( -name '*.py' -o -name py.typed \) -exec cp {} "$work/src/${pkg#python/}/" \;
done
"$python" -m build --wheel --no-isolation --outdir "$work/dist" "$work/src" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
wheel=$(ls "$work"/dist/mivex-*.whl)
cp "$wheel" "$out/"
echo "$out/$(basename "$wheel")"
