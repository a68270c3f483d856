#!/usr/bin/env bash
# The SDK as a user gets it, for one built flavour: install into a temporary prefix, build the
# installed examples against that prefix alone and run them (under Wine for win32), and on
# Linux a program built with pkg-config's flags alone, and mivexd from the prefix driven by the
# prefix's Python client and by the 64-bit example; then the package: the Debian packages hold
# what the install holds, lintian finds no error, and the examples build and run against the
# unpacked packages, whose mivexd serves their Python client; the zip holds what the install
# holds.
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

# Starts mivexd from the prefix $1 on a socket of its own, drives it with the Python client
# installed in $1 and with the 64-bit example built in $2, and stops it.
service() {
    local prefix=$1 out=$2 folder
    folder=$(mktemp -d "$work/service.XXXXXX")
    "$prefix/bin/mivexd" --serial 0x5D2F --listen "unix:$folder/socket" 2>"$folder/log" &
    local pid=$!
    for _ in $(seq 100); do grep -q '^mivexd: ready' "$folder/log" && break; sleep 0.1; done
    grep -q '^mivexd: ready' "$folder/log" || { cat "$folder/log"; fail "mivexd from $prefix did not start"; }
    local site=$prefix/lib/python3/dist-packages
    PYTHONPATH=$site /usr/bin/python3 -c 'import mivex; print(mivex.__file__)' | grep -q "^$site/mivex/" ||
        fail "the Python client is not the one of $prefix"
    PYTHONPATH=$site /usr/bin/python3 -m mivex --socket "$folder/socket" info set chan-mask 3 >"$folder/python.txt" ||
        { cat "$folder/python.txt"; fail "python3 -m mivex on the mivexd of $prefix"; }
    cat "$folder/python.txt"
    grep -q '^model: *WYNMivex' "$folder/python.txt" || fail "python3 -m mivex info"
    readelf -h "$out/service_log" | grep -q 'Class: *ELF64' || fail "service_log is not a 64-bit program"
    "$out/service_log" "$folder/socket" 70e6 "$folder/log.gz" || fail "service_log"
    zcat "$folder/log.gz" | grep -q 'holds 60000000 Hz' || fail "service_log's log lacks the rate"
    kill -TERM "$pid"
    wait "$pid" || fail "mivexd of $prefix stopped with an error"
    [ ! -e "$folder/socket" ] || fail "mivexd left its socket"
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

step "pkg-config's flags alone: the driver found where the install put it"
mkdir -p "$work/pc/run"
eval "g++ -std=c++17 -o '$work/pc/configure_and_save' '$work/prefix/$examples_dir/configure_and_save.cpp'" \
    "$(PKG_CONFIG_PATH=$work/prefix/lib/i386-linux-gnu/pkgconfig pkg-config --cflags --libs wynmivex)" ||
    fail "build with pkg-config's flags"
(cd "$work/pc/run" && "$work/pc/configure_and_save" saved.ini ADC "$base") || fail "configure_and_save built with pkg-config"

step "mivexd from the prefix, with the prefix's Python client and the 64-bit example"
service "$work/prefix" "$work/examples"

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
for want in wynmivex-service:usr/bin/mivexd wynmivex-service:usr/share/man/man1/mivexd.1.gz \
            wynmivex-service:usr/lib/systemd/user/mivexd.service wynmivex-service:usr/share/doc/wynmivex-service/protocol.md \
            python3-mivex:usr/lib/python3/dist-packages/mivex/__init__.py python3-mivex:usr/lib/python3/dist-packages/mivex/py.typed; do
    deb=$(ls "$build/packages/${want%%:*}"_*.deb)
    dpkg-deb --contents "$deb" | awk '{print $6}' | grep -qx "./${want#*:}" || fail "$(basename "$deb") lacks ${want#*:}"
done
grep -qx 'ExecStart=/usr/bin/mivexd' <(dpkg-deb --fsys-tarfile "$build"/packages/wynmivex-service_*.deb |
    tar -xO ./usr/lib/systemd/user/mivexd.service) || fail "the user unit does not start /usr/bin/mivexd"
for deb in "${debs[@]}"; do dpkg -x "$deb" "$work/root"; done
examples "$work/root/usr/$examples_dir" "$work/root/usr" "$work/unpacked"
service "$work/root/usr" "$work/unpacked"
echo "install and packages of $preset: ok"
