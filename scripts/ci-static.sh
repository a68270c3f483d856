#!/usr/bin/env bash
# Static checks: clang-tidy (.clang-tidy) on every translation unit of the library, the board
# simulation, the tools, the tests and the fuzz targets; clang-format (.clang-format) on the
# files changed since the previous commit. Every finding fails the check. The C contract
# (include/mivex/abi.h) keeps its own C layout and is not formatted. The one-definition check
# builds the library's layers unoptimised with debug lines (an inline function then stays out of
# line) and links every object of them with gold's ODR detection: one name defined at two
# different places of the source is a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
log_dir=${CI_LOG_DIR:-build/ci}/static
mkdir -p "$log_dir"
[ -f build/asan/compile_commands.json ] || { cmake --preset asan >/dev/null; }
[ -f build/fuzz/compile_commands.json ] || ./scripts/ci-fuzz.sh build >/dev/null

tidy_one() {
    local f=$1 db=build/asan
    [[ $f == fuzz/* ]] && db=build/fuzz
    clang-tidy -p "$db" --quiet "$f" 2>/dev/null | grep -E '^/.*: (warning|error): ' || true
}
export -f tidy_one
git ls-files 'src/*.cpp' 'sim/*.cpp' 'tools/*.cpp' 'tests/*.cpp' 'fuzz/*.cpp' \
    | grep -v -E '_win\.cpp$' \
    | xargs -r -n1 -P "$(nproc)" bash -c 'tidy_one "$1"' _ \
    | sed "s|^$PWD/||" | sort -u >"$log_dir/tidy.txt"

format_base=HEAD~1
git rev-parse -q --verify "$format_base" >/dev/null || format_base=$(git hash-object -t tree /dev/null)
: >"$log_dir/format.txt"
for f in $(git diff --name-only --diff-filter=d "$format_base" -- '*.cpp' '*.h' '*.c' ':!include/mivex/abi.h'); do
    n=$(clang-format --style=file "$f" | diff "$f" - | grep -c '^>' || true)
    [ "$n" -gt 0 ] && echo "$f: $n line(s) differ from the project style (clang-format -i $f)" >>"$log_dir/format.txt"
done

odr_dir=build/odr
cmake -S . -B "$odr_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVEX_TESTS=OFF -DMIVEX_BENCH=OFF \
    -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32 \
    -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu >"$log_dir/odr-build.log" 2>&1
cmake --build "$odr_dir" --target wynmivex >>"$log_dir/odr-build.log" 2>&1
g++ -m32 -shared -fuse-ld=gold -Wl,--detect-odr-violations -o "$odr_dir/odr-check.so" \
    -Wl,--whole-archive "$odr_dir"/lib/libmivex_*.a -Wl,--no-whole-archive 2>&1 \
    | grep -A2 'possible ODR violation' | sed "s|$PWD/||g" >"$log_dir/odr.txt" || true

status=0
for kind in tidy format odr; do
    total=$(wc -l <"$log_dir/$kind.txt")
    echo "$kind: $total finding(s)"
    sed 's/^/  /' "$log_dir/$kind.txt"
    [ "$total" -eq 0 ] || status=1
done
exit $status
