#!/usr/bin/env bash
# The SDK as a user gets it, for one built flavour: install into a temporary prefix, build the
# installed examples against that prefix alone and run them (under Wine for win32); then the
# package: the Debian packages hold what the install holds, lintian finds no error, and the
# examples build and run against the unpacked packages; the zip holds what the install holds.
#   ci-install.sh linux-x86|win32
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
preset=$1
build=$src/build/$preset
work=$(mktemp -d "${TMPDIR:-/tmp}/mivex-install-$preset.XXXXXX")
# A serial number of its own: the driver's named objects then never meet those of the tests.
base=mivexsim:serial=0x5D1F
cleanup() {
    if [ "$preset" = win32 ]; then cmake/wine-run.sh --down; fi
    rm -rf "$work"
}
trap cleanup EXIT

step() { echo "== $*"; }
fail() { echo "FAILED: $*"; exit 1; }

cmake_args=(-G Ninja)
run() { "$@"; }
if [ "$preset" = win32 ]; then
    # A copy, so that the examples' build never refers to the source tree.
    cp cmake/mingw-i686.cmake "$work/toolchain.cmake"
    cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake")
    export MIVEX_WINEPREFIX=$work/wineprefix
    cmake/wine-run.sh --up || fail "wineboot"
    run() { local exe=$1; shift; "$src/cmake/wine-run.sh" "$exe.exe" "$@" | tr -d '\r'; }
fi

# Files (and links) below a folder, as paths relative to it.
listing() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | sort; }

# Builds the examples found under $1 against the prefix $2 in $3, then saves a settings file
# and reads it back in a fresh folder.
examples() {
    local sources=$1 prefix=$2 out=$3
    cmake -S "$sources" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" "${cmake_args[@]}" >"$out.log" 2>&1 ||
        { cat "$out.log"; fail "configure the examples against $prefix"; }
    cmake --build "$out" >>"$out.log" 2>&1 || { cat "$out.log"; fail "build the examples against $prefix"; }
    ! grep -rqF "$src" "$out/CMakeCache.txt" "$out/build.ninja" || fail "the examples' build refers to $src"
    mkdir "$out/run"
    (cd "$out/run" && run "$out/configure_and_save" saved.ini ADC "$base") || fail "configure_and_save"
    grep -q '^SamplingRate=60000000' "$out/run/saved.ini" || fail "saved.ini lacks the rate"
    (cd "$out/run" && run "$out/read_settings" saved.ini ADC "$base") >"$out/read.txt" || fail "read_settings"
    cat "$out/read.txt"
    grep -q 'sampling rate: 60000000 Hz' "$out/read.txt" || fail "read_settings did not read the rate back"
}

step "install $preset into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
listing "$work/prefix" >"$work/install.txt"
examples_dir=share/doc/wynmivex/examples
[ "$preset" = win32 ] && examples_dir=examples
examples "$work/prefix/$examples_dir" "$work/prefix" "$work/examples"

if [ "$preset" = win32 ]; then
    step "zip package"
    (cd "$build" && cpack -G ZIP >/dev/null)
    zip=$(ls "$build"/packages/wynmivex-*-win32.zip)
    unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$work/zip.txt"
    diff "$work/install.txt" "$work/zip.txt" || fail "the zip differs from the install"
    exit 0
fi

step "Debian packages"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/packages/*.deb)
# Every install destination is relative to the prefix: the packages' /usr holds the same files.
sed 's|^|usr/|' "$work/install.txt" >"$work/staged.txt"
for deb in "${debs[@]}"; do
    dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||'
done | sort >"$work/debs.txt"
diff "$work/staged.txt" "$work/debs.txt" || fail "the packages differ from the install"
lintian --tag-display-limit 0 "${debs[@]}" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
! grep -q '^E:' "$work/lintian.txt" || fail "lintian reports errors"
for deb in "${debs[@]}"; do dpkg -x "$deb" "$work/root"; done
examples "$work/root/usr/$examples_dir" "$work/root/usr" "$work/unpacked"
echo "install and packages of $preset: ok"
