#!/usr/bin/env bash
# Fuzz targets of fuzz/: `build` compiles them (clang -m32, libFuzzer, ASan, UBSan);
# `run` runs every target at once for MIVEX_FUZZ_SECONDS (60) each from a copy of its seed
# corpus and prints executions per second, coverage and peak memory; any crash or failed check
# fails. `nightly` is `run` for MIVEX_FUZZ_SECONDS (900) each.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
mode=${1:-run}
if [ "$mode" = nightly ]; then
    seconds=${MIVEX_FUZZ_SECONDS:-900} mode=run
else
    seconds=${MIVEX_FUZZ_SECONDS:-60}
fi
# ASan's default quarantine of freed memory (256 MB, 4 MB/s of growth for fuzz_commands) makes
# a run past about six minutes end in a false out-of-memory report; 16 MB still holds the
# blocks freed during the last few inputs for use-after-free checks.
asan_options=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16

case "$mode" in
build)
    cmake -S fuzz -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    cmake --build "$out" -j "$(nproc)"
    ;;
run)
    mkdir -p "$out/runs"
    pids=() names=()
    for src in fuzz/fuzz_*.cpp; do
        name=$(basename "$src" .cpp) bin=$out/$(basename "$src" .cpp)
        work=$out/runs/$name
        rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
        [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/corpus/"
        ASAN_OPTIONS=$asan_options \
        timeout -k 10 $((seconds + 120)) "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 &
        pids+=($!) names+=("$name")
    done
    status=0
    for i in "${!pids[@]}"; do
        name=${names[$i]} log=$out/runs/${names[$i]}/log rc=0
        wait "${pids[$i]}" || rc=$?
        last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
        cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
        ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
        execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
        printf '%-16s runs %-9s exec/s %-7s cov %-6s ft %-6s rss %-5s MB %s\n' "$name" "${runs:-?}" "${execs:-?}" \
            "${cov:-?}" "${ft:-?}" "${rss:-?}" "$([ $rc -eq 0 ] && echo ok || echo "FAILED (status $rc)")"
        if [ $rc -ne 0 ]; then
            status=1
            grep -E -A30 'ERROR: |fuzz check failed|runtime error|Test unit written' "$log" | head -60 || tail -40 "$log"
        fi
    done
    exit $status
    ;;
*)
    echo "usage: $0 build|run|nightly" >&2; exit 2 ;;
esac
