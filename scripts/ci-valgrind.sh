#!/usr/bin/env bash
# Valgrind memcheck of the linux-x86 test programs: any invalid access, use of uninitialised
# memory or leak fails. The soak test is left out (it kills its own processes on purpose).
# Programs run in parallel, each with the working directory and arguments CTest gives it.
# Tests that inject allocation failures through their own operator new are filtered out:
# valgrind replaces operator new, so the injection cannot work there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/linux-x86
supp=$PWD/.ci/valgrind.supp
exclude=${MIVEX_VALGRIND_EXCLUDE:-.*soak.*}
export GTEST_FILTER=${MIVEX_VALGRIND_GTEST_FILTER:--*AllocationFailure*}
log_dir=${CI_LOG_DIR:-build/ci}/valgrind
mkdir -p "$log_dir"

# One line per test: name, working directory, command (tab-separated, command words by \x1f).
ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
for t in json.load(sys.stdin)["tests"]:
    if "command" not in t: continue
    wd = next((p["value"] for p in t.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), ".")
    print(t["name"], wd, "\x1f".join(t["command"]), sep="\t")
' >"$log_dir/tests"

run_one() {
    local name=$1 wd=$2 cmd=$3 log=$log_dir/$1.log
    IFS=$'\x1f' read -r -a argv <<<"$cmd"
    if (cd "$wd" && timeout -k 10 600 valgrind -q --error-exitcode=99 --leak-check=full \
            --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
            --track-fds=no --suppressions="$supp" "${argv[@]}") >"$log" 2>&1; then
        echo "valgrind $name: clean"
    else
        echo "valgrind $name: FAILED (status $?)"; tail -60 "$log"; return 1
    fi
}
export -f run_one
export log_dir supp

status=0
while IFS=$'\t' read -r name wd cmd; do
    [[ $name =~ ^($exclude)$ ]] && continue
    printf '%s\t%s\t%s\0' "$name" "$wd" "$cmd"
done <"$log_dir/tests" | xargs -0 -r -n1 -P "$(nproc)" bash -c 'IFS=$'"'"'\t'"'"' read -r n w c <<<"$1"; run_one "$n" "$w" "$c"' _ || status=1
exit $status
