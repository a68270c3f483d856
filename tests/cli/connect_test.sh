#!/usr/bin/env bash
# mivexctl --connect against running mivexd services: the walkthrough's steps print the same as
# on a board in mivexctl's own process, over the Unix socket and over TCP with the token; the
# service's board keeps its configuration from one run to the next; TCP without the token is
# refused.
#   connect_test.sh BIN_DIR EXAMPLES_DIR
set -u
bin=$1
examples=$2
work=$(mktemp -d)
pids=()
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# serve NAME SERIAL: a mivexd on a Unix socket and an ephemeral TCP port, its token in NAME.token.
serve() {
    "$bin/mivexd" --serial "$2" --listen "unix:$work/$1.sock" --listen tcp:127.0.0.1:0 \
        --token-file "$work/$1.token" 2>"$work/$1.log" &
    pids+=($!)
    for _ in $(seq 100); do grep -q "ready" "$work/$1.log" 2>/dev/null && return 0; sleep 0.1; done
    fail "mivexd $1 did not start: $(cat "$work/$1.log")"
    exit 1
}

serve unix 0x7C2001
serve tcp 0x7C2002
port=$(sed -n 's/.*listening on tcp:127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/tcp.log")
[ -n "$port" ] || fail "no TCP port in $(cat "$work/tcp.log")"

walk="set clock-source ext set clock 120MHz set rate 125M set rate 70M get rate set range 1.5 set range 7 --ch 1
      get range set comparator-level 0.1 describe rate load $examples/fixed-ranges.ini ADC get rate show
      check $examples/broken.ini ADC"
# run ARGS...: standard output and error of one mivexctl run, and its exit status.
run() { "$bin/mivexctl" "$@" 2>&1; echo "exit $?"; }

# shellcheck disable=SC2086
local_out=$(run --serial 0x7C2003 $walk)
# shellcheck disable=SC2086
unix_out=$(run --connect "unix:$work/unix.sock" $walk)
# shellcheck disable=SC2086
tcp_out=$(run --connect "tcp:127.0.0.1:$port" --token-file "$work/tcp.token" $walk)
[ "$unix_out" = "$local_out" ] || fail "over the Unix socket: $(diff <(echo "$local_out") <(echo "$unix_out"))"
[ "$tcp_out" = "$local_out" ] || fail "over TCP: $(diff <(echo "$local_out") <(echo "$tcp_out"))"
[[ $local_out == *"problems"*"exit 4" ]] || fail "the walkthrough did not reach the check: $local_out"

kept=$(run --connect "unix:$work/unix.sock" get rate)
[ "$kept" = $'sampling rate: 60 MHz\nexit 0' ] || fail "the service's board did not keep the rate: $kept"
fresh=$(run --serial 0x7C2004 get rate)
[ "$fresh" = $'sampling rate: 0 Hz\nexit 0' ] || fail "a board in mivexctl's process is fresh: $fresh"

refused=$(run --connect "tcp:127.0.0.1:$port" --token-file /dev/null get rate)
[[ $refused == *"cannot reach mivexd at tcp:127.0.0.1:$port"*"exit 3" ]] || fail "TCP without the token: $refused"
missing=$(run --connect "unix:$work/none.sock" get rate)
[[ $missing == *"cannot reach mivexd at unix:$work/none.sock"*"exit 3" ]] || fail "no service: $missing"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "mivexctl --connect: all cases pass"
