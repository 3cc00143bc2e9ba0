#!/usr/bin/env bash
# Times one remote file task through the sync manager and the sharing server (DuvaSyncBench
# against DVUServer /headless) against `rsync -a` to an rsync daemon, both on loopback, in one
# run: 100,000 small files copied to an empty folder, the same trees again with nothing changed,
# and one 2 GiB file. Prints each time and the ratio ours / rsync.
#
#   bench/compare_rsync_remote.sh BUILD_FOLDER [SMALL_FILES [BIG_MIB]]
#
# BUILD_FOLDER is a build configured with -DDUVA_BENCH=ON, with DuvaSyncBench,
# DuvaBenchServerConfig, DVUServer and libDuvaMsgStore.so built. SMALL_FILES (100000 unless
# given, a multiple of 1000) and BIG_MIB (2048 unless given) are for a quick try of the script
# itself.
#
# The client, the server and the daemon each get a temporary home; DVUServer's Config.dvu
# (one shared folder, the client's identity trusted, a free port) is written through the
# configuration store before it starts. rsync copies through its daemon's module, never
# locally. Everything is removed at the end.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER [SMALL_FILES [BIG_MIB]]}
small=${2:-100000}
big=${3:-2048}
bin=$(cd "$build" && pwd)/bin
for p in DuvaSyncBench DuvaBenchServerConfig DVUServer; do
    [[ -x $bin/$p ]] || { echo "no $bin/$p: configure with -DDUVA_BENCH=ON and build $p" >&2; exit 1; }
done
command -v rsync >/dev/null || { echo "rsync is not installed" >&2; exit 1; }
(( small >= 1000 && small % 1000 == 0 )) || { echo "SMALL_FILES must be a multiple of 1000" >&2; exit 1; }
(( big >= 16 && big % 16 == 0 )) || { echo "BIG_MIB must be a multiple of 16" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/duvabench-remote.XXXXXX")
server_pid='' daemon_pid=''
cleanup() {
    local pid
    for pid in $server_pid $daemon_pid; do
        if kill -TERM "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A home of its own per side: HOME, the XDG folders and the machine lock folder, made, and
# given as that side's environment, one variable a line.
home_env() {
    local h=$work/$1
    mkdir -p "$h/home/.local/share" "$h/home/.config" "$h/run" "$h/locks"
    chmod 700 "$h/run"
    printf '%s\n' "HOME=$h/home" "XDG_DATA_HOME=$h/home/.local/share" "XDG_CONFIG_HOME=$h/home/.config" \
        "XDG_RUNTIME_DIR=$h/run" "DUVA_GLOBAL_LOCK_DIR=$h/locks"
}
mapfile -t client_env < <(home_env client)
mapfile -t server_env < <(home_env server)

# Two free loopback ports (TCP and UDP for the server, TCP for the daemon).
read -r port daemon_port < <(python3 - <<'PY'
import socket
ports = []
while len(ports) < 2:
    t = socket.socket(); t.bind(("127.0.0.1", 0)); p = t.getsockname()[1]
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        u.bind(("0.0.0.0", p)); ports.append(p)
    except OSError:
        pass
    t.close(); u.close()
print(*ports)
PY
)

# Waits (60 s at the most) until the process is ready by the given check, or fails when it
# ended first.
wait_ready() {
    local pid=$1 what=$2
    shift 2
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || { echo "$what ended before it was ready" >&2; return 1; }
        if "$@" 2>/dev/null; then return 0; fi
        sleep 0.1
    done
    echo "$what was not ready within 60 s" >&2
    return 1
}
connects() { (exec 3<>"/dev/tcp/127.0.0.1/$1"); }

# The sharing server: its share, its configuration, the program on loopback.
share=$work/share
mkdir -p "$share"
"$bin/DuvaBenchServerConfig" --client-home "$work/client/home" --server-home "$work/server/home" \
    --share "$share" --port "$port"
env "${server_env[@]}" DUVA_SERVER_BIND_ADDRESS=127.0.0.1 DUVA_DEBUGGER_OUTPUT="$work/server.log" \
    DUVA_MSGSTORE_LIBRARY="$bin/libDuvaMsgStore.so" "$bin/DVUServer" /headless >"$work/server.out" 2>&1 &
server_pid=$!
# Its own line says it listens.
wait_ready "$server_pid" DVUServer grep -q "Listening on port $port" "$work/server.log" ||
    { cat "$work/server.out" "$work/server.log" >&2 2>/dev/null; exit 1; }

# The rsync daemon with one writable module.
mkdir -p "$work/module"
cat >"$work/rsyncd.conf" <<CONF
pid file = $work/rsyncd.pid
use chroot = false
[bench]
    path = $work/module
    read only = false
    uid = $(id -u)
    gid = $(id -g)
CONF
rsync --daemon --no-detach --address=127.0.0.1 --port="$daemon_port" --config="$work/rsyncd.conf" \
    --log-file="$work/rsyncd.log" &
daemon_pid=$!
wait_ready "$daemon_pid" "rsync --daemon" connects "$daemon_port"
module=rsync://127.0.0.1:$daemon_port/bench

bench_log=$work/runs.log
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
ours() { env "${client_env[@]}" "$bin/DuvaSyncBench" --port "$port" --folder1 "$1" --folder2 "\\\\127.0.0.1\\$2"; }
theirs() { rsync -a "$1/" "$module/$2/"; }

count=$(printf "%'d" "$small" 2>/dev/null || echo "$small")
echo "making $count small files ..." >&2
make_small_files "$work/small" "$small"
mkdir -p "$share/small" "$work/module/small"
sync

a=$(timed ours "$work/small" "$share/small")
b=$(timed theirs "$work/small" small)
report "$count files, first copy" "$a" "$b"
a=$(timed ours "$work/small" "$share/small")
b=$(timed theirs "$work/small" small)
report "$count files, unchanged" "$a" "$b"
for side in "$share/small" "$work/module/small"; do
    n=$(find "$side" -type f | wc -l)
    [[ $n -eq $small ]] || { echo "$side holds $n files, not $small" >&2; exit 1; }
done
rm -rf "$work/small" "$share/small" "$work/module/small"

size=$( (( big % 1024 == 0 )) && echo "$((big / 1024)) GiB" || echo "$big MiB")
echo "making one $size file ..." >&2
mkdir -p "$work/big" "$share/big" "$work/module/big"
dd if=/dev/urandom of="$work/big/big.bin" bs=16M count=$((big / 16)) status=none
sync
a=$(timed ours "$work/big" "$share/big")
b=$(timed theirs "$work/big" big)
report "one $size file" "$a" "$b"
cmp -s "$work/big/big.bin" "$share/big/big.bin" || { echo "our copy differs" >&2; exit 1; }
cmp -s "$work/big/big.bin" "$work/module/big/big.bin" || { echo "rsync's copy differs" >&2; exit 1; }
