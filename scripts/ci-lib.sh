#!/usr/bin/env bash
# Shared by the CI scripts: run one part of the matrix with a time limit, log it and time it.
# Source it; `ci_part NAME SECONDS COMMAND...` returns the command's status (124 on timeout).

ci_log_dir=${CI_LOG_DIR:-build/ci}
mkdir -p "$ci_log_dir"

ci_part() {
    local name=$1 limit=$2
    shift 2
    local log="$ci_log_dir/$name.log" start=$SECONDS rc=0
    timeout -k 15 "$limit" "$@" >"$log" 2>&1 || rc=$?
    local took=$((SECONDS - start))
    echo "$name $rc $took" >>"$ci_log_dir/times"
    if [ $rc -eq 0 ]; then
        printf '%-22s ok      %4d s\n' "$name" "$took"
    else
        [ $rc -eq 124 ] && echo "$name: timed out after $limit s" >>"$log"
        printf '%-22s FAILED  %4d s (status %d, log %s)\n' "$name" "$took" "$rc" "$log"
        tail -40 "$log" | sed "s/^/  $name| /"
    fi
    return $rc
}
