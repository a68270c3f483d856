#!/usr/bin/env bash
# Installs what the two builds and the CI checks need on a Debian machine; safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib
  g++-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386
  libgtest-dev:i386 googletest libbenchmark-dev:i386
  clang llvm valgrind libc6-dbg:i386 libclang-rt-14-dev clang-tidy clang-format git python3
  python3-pytest python3-setuptools python3-pip python3-build python3-wheel python3-venv mypy
  lintian unzip zlib1g-dev pkgconf
  python3-tango tango-db mariadb-server iproute2
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  # tango-db would make its tables in the system's MariaDB; the Tango lane makes a database of its own.
  echo "tango-db tango-db/dbconfig-install boolean false" | "${sudo_cmd[@]}" debconf-set-selections
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif [ "${need_update:-0}" = 1 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
fi
