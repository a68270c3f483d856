#!/usr/bin/env bash
# The distributed Tango lane. Network namespaces made here stand for the machines of a facility:
#   db  a Tango database (DataBaseds) on a MariaDB with a private data folder on db's loopback,
#       and the bridge of the lane's network (10.99.0.0/24, which exists only inside these
#       namespaces)
#   h1  mivexd on a simulated board (serial 0xA1), its mivex-tango served over the Unix socket
#   h2  the same (serial 0xA2), its mivex-tango over mivexd's TCP port with the token
#   cl  a client that knows the database's address and nothing else
# The client finds both devices through the database, configures them differently and reads
# each back; h1's mivexd is stopped (only h1's device turns FAULT) and started again (ON).
# Everything started is stopped, and the namespaces removed, on every way out. Needs root (for
# the namespaces): anywhere else the lane says so and is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
python=/usr/bin/python3
mivexd=${MIVEXD:-$root/build/linux-x86/bin/mivexd}
lane=tg$$
net=10.99.0
db_host=$net.1:10000

skip() { echo "ci-tango: skipped: $*"; exit 0; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
ip netns add "$lane-probe" 2>/dev/null || skip "this machine refuses network namespaces (ip netns add failed)"
ip netns del "$lane-probe"

work=$(mktemp -d /tmp/ci-tango.XXXXXX)
chmod 700 "$work"
logs=${CI_LOG_DIR:-$root/build/ci}/tango
rm -rf "$logs" && mkdir -p "$logs"
namespaces=()

stop_namespace() {  # the processes of one namespace: TERM, then KILL after 5 s
    local ns=$1 pid tick
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null || true; done
    for tick in $(seq 50); do
        [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break
        sleep 0.1
    done
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
        echo "ci-tango: $ns: $(tr '\0' ' ' </proc/$pid/cmdline 2>/dev/null) still running 5 s after TERM: killed"
        kill -KILL "$pid" 2>/dev/null || true
    done
    ip netns del "$ns" 2>/dev/null || true
}

cleanup() {
    local rc=$? i
    trap - EXIT INT TERM
    # The device servers before the database they unregister from.
    for ((i = ${#namespaces[@]} - 1; i >= 0; i--)); do stop_namespace "${namespaces[$i]}"; done
    cp "$work"/*.log "$logs"/ 2>/dev/null || true
    rm -rf "$work"
    if [ $rc -ne 0 ]; then
        for f in "$logs"/*.log; do [ -e "$f" ] && { echo "--- $f"; tail -15 "$f"; }; done
    fi
    exit $rc
}
trap cleanup EXIT
trap 'exit 143' INT TERM

# Background processes are started with ip netns exec itself, which becomes the program, so that
# $! is the program's own process.
in_ns() { local ns=$lane-$1; shift; ip netns exec "$ns" "$@"; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
wait_for() {  # wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds
    local limit=$1 what=$2 end=$((SECONDS + $1))
    shift 2
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $end ] || { echo "ci-tango: no $what after $limit s" >&2; return 1; }
        sleep 0.1
    done
}

# The network: a bridge in db, one veth to it from each other namespace.
for n in db h1 h2 cl; do
    ip netns add "$lane-$n"
    namespaces+=("$lane-$n")
    in_ns $n ip link set lo up
done
# A bridge takes the lowest address of its ports unless given one: the hosts' ARP entries for
# the database would go stale each time a namespace (and its port) goes away.
in_ns db ip link add br0 address 02:00:0a:63:00:01 type bridge
in_ns db ip addr add $net.1/24 dev br0
in_ns db ip link set br0 up
address() { case $1 in h1) echo $net.11 ;; h2) echo $net.12 ;; cl) echo $net.21 ;; esac; }
for n in h1 h2 cl; do
    ip -n "$lane-db" link add "v-$n" type veth peer name eth0 netns "$lane-$n"
    in_ns db ip link set "v-$n" master br0 up
    in_ns $n ip addr add "$(address $n)/24" dev eth0
    in_ns $n ip link set eth0 up
done

# The database: MariaDB on db's loopback, its data in the lane's folder, a password of its own.
t0=$(now)
mariadb-install-db --no-defaults --datadir="$work/mysql" --user=root --auth-root-authentication-method=socket \
    --skip-test-db >"$work/mariadb-install.log" 2>&1
ip netns exec "$lane-db" /usr/sbin/mariadbd --no-defaults --datadir="$work/mysql" --socket="$work/mysql.sock" --port=3306 \
    --bind-address=127.0.0.1 --skip-name-resolve --user=root --log-error="$work/mariadb.log" </dev/null >/dev/null 2>&1 &
wait_for 60 "MariaDB socket" test -S "$work/mysql.sock"
sql() { in_ns db mariadb --no-defaults --socket="$work/mysql.sock" -u root "$@"; }
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
sql -e "CREATE DATABASE tango; CREATE USER 'tango'@'127.0.0.1' IDENTIFIED BY '$password';
        GRANT ALL ON tango.* TO 'tango'@'127.0.0.1';"
sql tango </usr/share/dbconfig-common/data/tango-db/install/mysql
ip netns exec "$lane-db" env MYSQL_USER=tango MYSQL_PASSWORD="$password" MYSQL_HOST=127.0.0.1:3306 MYSQL_DATABASE=tango \
    /usr/lib/tango/DataBaseds 2 -ORBendPoint "giop:tcp:$db_host" </dev/null >"$work/databaseds.log" 2>&1 &
wait_for 60 "Tango database" in_ns cl env TANGO_HOST=$db_host tango_admin --ping-database 1
echo "database ready: $(since "$t0") s (MariaDB data folder made, tables loaded, DataBaseds answering)"

tango_env=(env TANGO_HOST=$db_host PYTHONPATH="$root/python")
lane_py() { local n=$1; shift; in_ns $n "${tango_env[@]}" "$python" "$root/python/tests/tango_lane.py" "$@"; }

start_mivexd() {  # start_mivexd HOST SERIAL [extra listen options]
    local n=$1 serial=$2
    shift 2
    mkdir -p -m 700 "$work/$n"
    : >"$work/mivexd-$n.log"
    ip netns exec "$lane-$n" "$mivexd" --serial "$serial" --listen "unix:$work/$n/socket" "$@" </dev/null 2>>"$work/mivexd-$n.log" >/dev/null &
    eval "mivexd_$n=$!"
    wait_for 30 "mivexd on $n" grep -qx 'mivexd: ready' "$work/mivexd-$n.log"
}
start_mivexd h1 0xA1
start_mivexd h2 0xA2 --listen tcp:127.0.0.1:7301 --token-file "$work/h2/token"

t0=$(now)
lane_py h1 register mivex-tango/h1 lane/mivex/h1 "unix:$work/h1/socket"
lane_py h2 register mivex-tango/h2 lane/mivex/h2 tcp:127.0.0.1:7301 "$work/h2/token"
echo "registered both: $(since "$t0") s"

t0=$(now)
for n in h1 h2; do
    ip netns exec "$lane-$n" "${tango_env[@]}" "$python" -m mivex_tango $n -ORBendPoint "giop:tcp:$(address $n):0" \
        </dev/null >"$work/mivex-tango-$n.log" 2>&1 &
done
lane_py cl wait lane/mivex/h1=ON lane/mivex/h2=ON --within 60
echo "both servers started and ON: $(since "$t0") s"

lane_py cl configure lane/mivex/h1:InputRange0=2 lane/mivex/h1:InputRange1=0.5 \
    lane/mivex/h2:InputRange0=0.1 lane/mivex/h2:InputRange1=10 | tee "$work/configure.log"
grep -q 'serial 0xA1' "$work/configure.log"
grep -q 'serial 0xA2' "$work/configure.log"

t0=$(now)
kill -TERM "$mivexd_h1"
wait "$mivexd_h1" || true
lane_py cl wait lane/mivex/h1=FAULT lane/mivex/h2=ON --within 20
echo "h1's mivexd stopped: only h1 FAULT after $(since "$t0") s"

t0=$(now)
start_mivexd h1 0xA1
lane_py cl wait lane/mivex/h1=ON lane/mivex/h2=ON --within 20
echo "h1's mivexd started again: ON after $(since "$t0") s"
lane_py cl configure lane/mivex/h1:InputRange0=0.5 lane/mivex/h2:InputRange0=0.1
echo "ci-tango: passed"
