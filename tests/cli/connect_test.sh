#!/usr/bin/env bash
# mivexctl --connect against running mivexd services: the walkthrough's steps print the same as
# on a board in mivexctl's own process, over the Unix socket and over TCP with the token (the
# Linux build) or over the named pipe (the Windows build under Wine); the service's board keeps
# its configuration from one run to the next; TCP without the token is refused.
#   connect_test.sh BIN_DIR EXAMPLES_DIR [wine]
set -u
bin=$1
examples=$2
wine=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# program NAME ARGS...: one of the build's programs, under Wine for the Windows build; run in a
# subshell (a pipeline's side or a background job), which it replaces.
program() {
    local name=$1
    shift
    # exec: a program started in the background is then the process whose id the trap ends.
    if [ -n "$wine" ]; then exec "$here/../../cmake/wine-run.sh" "$bin/$name.exe" "$@"; else exec "$bin/$name" "$@"; fi
}

# serve NAME SERIAL: a mivexd on a Unix socket and an ephemeral TCP port, its token in NAME.token;
# under Wine on the named pipe \\.\pipe\mivexd-NAME-PID.
serve() {
    if [ -n "$wine" ]; then
        program mivexd --serial "$2" --listen "pipe:\\\\.\\pipe\\mivexd-$1-$$" 2>"$work/$1.log" &
    else
        program mivexd --serial "$2" --listen "unix:$work/$1.sock" --listen tcp:127.0.0.1:0 \
            --token-file "$work/$1.token" 2>"$work/$1.log" &
    fi
    pids+=($!)
    for _ in $(seq 300); do grep -q "ready" "$work/$1.log" 2>/dev/null && return 0; sleep 0.1; done
    fail "mivexd $1 did not start: $(cat "$work/$1.log")"
    exit 1
}

walk="set clock-source ext set clock 120MHz set rate 125M set rate 70M get rate set range 1.5 set range 7 --ch 1
      get range set comparator-level 0.1 describe rate load $examples/fixed-ranges.ini ADC get rate show
      check $examples/broken.ini ADC"
# run ARGS...: standard output and error of one mivexctl run, and its exit status.
run() {
    program mivexctl "$@" 2>&1 | tr -d '\r'
    echo "exit ${PIPESTATUS[0]}"
}

# shellcheck disable=SC2086
local_out=$(run --serial 0x7C2003 $walk)
[[ $local_out == *"problems"*"exit 4" ]] || fail "the walkthrough did not reach the check: $local_out"
fresh=$(run --serial 0x7C2004 get rate)
[ "$fresh" = $'sampling rate: 0 Hz\nexit 0' ] || fail "a board in mivexctl's process is fresh: $fresh"

if [ -n "$wine" ]; then
    serve pipe 0x7C2005
    pipe="pipe:\\\\.\\pipe\\mivexd-pipe-$$"
    # shellcheck disable=SC2086
    pipe_out=$(run --connect "$pipe" $walk)
    [ "$pipe_out" = "$local_out" ] || fail "over the pipe: $(diff <(echo "$local_out") <(echo "$pipe_out"))"
    kept=$(run --connect "$pipe" get rate)
    [ "$kept" = $'sampling rate: 60 MHz\nexit 0' ] || fail "the service's board did not keep the rate: $kept"
    [ "$failures" -eq 0 ] && echo "mivexctl --connect over the pipe: all cases pass"
    [ "$failures" -eq 0 ]
    exit
fi

serve unix 0x7C2001
serve tcp 0x7C2002
port=$(sed -n 's/.*listening on tcp:127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/tcp.log")
[ -n "$port" ] || fail "no TCP port in $(cat "$work/tcp.log")"

# shellcheck disable=SC2086
unix_out=$(run --connect "unix:$work/unix.sock" $walk)
# shellcheck disable=SC2086
tcp_out=$(run --connect "tcp:127.0.0.1:$port" --token-file "$work/tcp.token" $walk)
[ "$unix_out" = "$local_out" ] || fail "over the Unix socket: $(diff <(echo "$local_out") <(echo "$unix_out"))"
[ "$tcp_out" = "$local_out" ] || fail "over TCP: $(diff <(echo "$local_out") <(echo "$tcp_out"))"
kept=$(run --connect "unix:$work/unix.sock" get rate)
[ "$kept" = $'sampling rate: 60 MHz\nexit 0' ] || fail "the service's board did not keep the rate: $kept"
refused=$(run --connect "tcp:127.0.0.1:$port" --token-file /dev/null get rate)
[[ $refused == *"cannot reach mivexd at tcp:127.0.0.1:$port"*"exit 3" ]] || fail "TCP without the token: $refused"
missing=$(run --connect "unix:$work/none.sock" get rate)
[[ $missing == *"cannot reach mivexd at unix:$work/none.sock"*"exit 3" ]] || fail "no service: $missing"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "mivexctl --connect: all cases pass"
