#!/usr/bin/env bash
# Times remote file tasks through the sync manager and the sharing server (DuvaSyncBench against
# DVUServer /headless) against `rsync -a` with an rsync daemon and against unison with its socket
# server (`unison -socket`), all on loopback, in one run:
#   B4-B1  100,000 small files copied to an empty folder on the server
#   B4-B2  the same trees again, nothing to do
#   B4-D1  the same files the other way: the server's folder is the source, an empty one here
#   B4-B3  one 2 GiB file to the server
#   B4-D3  the same file the other way
# For each: the times, the ratios ours / rsync and ours / unison, files (or MiB) per second, the
# peak memory of each tool's processes summed (client and server, bench/peak_memory.py), bytes
# per file, and each goal as met or NOT met:
#   B4-B1, B4-D1  ours at most rsync's time plus a `sync` after it (ours keeps its copies
#                 durable, rsync does not)
#   B4-B2         ours at most 0.5x rsync, and at most 600 bytes per file of peak memory (client
#                 and server) above what both hold in a nothing-to-do run over 10 files
#   B4-B3, B4-D3  at least 0.85 of the disk's own write speed (dd conv=fdatasync, same run)
#
#   bench/compare_rsync_remote.sh BUILD_FOLDER [SMALL_FILES [BIG_MIB]]
#
# BUILD_FOLDER is a build configured with -DDUVA_BENCH=ON, with DuvaSyncBench,
# DuvaBenchServerConfig, DVUServer and libDuvaMsgStore.so built. SMALL_FILES (100000 unless
# given, a multiple of 1000) and BIG_MIB (2048 unless given) are for a quick try or a smaller
# machine. rsync and unison are installed with apt-get when they are missing and that can be
# done; a tool that is still missing is reported so and left out, and ours is timed all the same.
#
# The client, the server and the daemons each get a temporary home; DVUServer's Config.dvu
# (one shared folder, the client's identity trusted, a free port) is written through the
# configuration store before it starts. rsync and unison copy through their servers, never
# locally. Everything is removed at the end.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER [SMALL_FILES [BIG_MIB]]}
small=${2:-100000}
big=${3:-2048}
bin=$(cd "$build" && pwd)/bin
here=$(cd "$(dirname "$0")" && pwd)
for p in DuvaSyncBench DuvaBenchServerConfig DVUServer; do
    [[ -x $bin/$p ]] || { echo "no $bin/$p: configure with -DDUVA_BENCH=ON and build $p" >&2; exit 1; }
done
(( small >= 1000 && small % 1000 == 0 )) || { echo "SMALL_FILES must be a multiple of 1000" >&2; exit 1; }
(( big >= 16 && big % 16 == 0 )) || { echo "BIG_MIB must be a multiple of 16" >&2; exit 1; }

# The other tools: installed when missing and possible, else left out.
have() { command -v "$1" >/dev/null; }
for tool in rsync unison; do
    have "$tool" && continue
    if [[ $(id -u) -eq 0 ]] && have apt-get; then
        echo "installing $tool ..." >&2
        apt-get install -y -q "$tool" >/dev/null 2>&1 || true
    fi
    have "$tool" || echo "$tool is missing and could not be installed: it is left out" >&2
done

work=$(mktemp -d "${TMPDIR:-/tmp}/duvabench-remote.XXXXXX")
server_pid='' daemon_pid='' unison_pid=''
cleanup() {
    local pid
    for pid in $server_pid $daemon_pid $unison_pid; do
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

# Free loopback ports: the server's (TCP and UDP), the rsync daemon's and unison's.
read -r port daemon_port unison_port < <(python3 - <<'PY'
import socket
ports = []
while len(ports) < 3:
    t = socket.socket(); t.bind(("127.0.0.1", 0)); p = t.getsockname()[1]
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        u.bind(("0.0.0.0", p))
        if p not in ports: ports.append(p)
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
module_dir=$work/module
mkdir -p "$module_dir"
if have rsync; then
    cat >"$work/rsyncd.conf" <<CONF
pid file = $work/rsyncd.pid
use chroot = false
[bench]
    path = $module_dir
    read only = false
    uid = $(id -u)
    gid = $(id -g)
CONF
    rsync --daemon --no-detach --address=127.0.0.1 --port="$daemon_port" --config="$work/rsyncd.conf" \
        --log-file="$work/rsyncd.log" &
    daemon_pid=$!
    wait_ready "$daemon_pid" "rsync --daemon" connects "$daemon_port"
fi
module=rsync://127.0.0.1:$daemon_port/bench

# unison's socket server, with a home of its own, serving below its folder.
unison_dir=$work/unison
mkdir -p "$unison_dir" "$work/unison-server" "$work/unison-client"
if have unison; then
    (cd "$unison_dir" && exec env HOME="$work/unison-server" unison -socket "$unison_port" -listen 127.0.0.1) \
        >"$work/unison.out" 2>&1 &
    unison_pid=$!
    wait_ready "$unison_pid" "unison -socket" connects "$unison_port"
fi

bench_log=$work/runs.log
# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"

# Seconds and peak bytes of one command, its server's processes counted with it.
measured() {
    local server=$1
    shift
    "$here/peak_memory.py" ${server:+--also "$server"} -- "$@" 2>>"$bench_log" ||
        { echo "failed: $*" >&2; tail -20 "$bench_log" >&2; return 1; }
}
# FOLDER1 FOLDER2-ON-THE-SERVER DIRECTION (2: to the server, 3: from it)
ours() {
    measured "$server_pid" env "${client_env[@]}" "$bin/DuvaSyncBench" --port "$port" --folder1 "$1" \
        --folder2 "\\\\127.0.0.1\\$2" --direction "$3"
}
rsync_up() { measured "$daemon_pid" rsync -a "$1/" "$module/$2/"; }
rsync_down() { measured "$daemon_pid" rsync -a "$module/$1/" "$2/"; }
# LOCAL-FOLDER SERVER-FOLDER (absolute): both ways, the empty side filled from the other.
unison_run() {
    measured "$unison_pid" env HOME="$work/unison-client" unison "$1" "socket://127.0.0.1:$unison_port/$2" \
        -batch -auto -silent -times -perms 0 -confirmbigdeletes=false
}
flushed() { local t; t=$(now); sync; awk -v a="$t" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }


# NAME FILES: prints the figures of one workload.
show() {
    local name=$1 files=$2 bytes=$3 o=$4 om=$5 r=$6 rm=$7 u=$8 um=$9
    awk -v n="$name" -v f="$files" -v by="$bytes" -v o="$o" -v om="$om" -v r="$r" -v rm="$rm" -v u="$u" -v um="$um" '
        function tool(label, t, m,    rate) {
            if (t == "-") { printf "  %-7s missing\n", label; return }
            rate = f > 1 ? sprintf("%9.0f files/s", f / t) : sprintf("%9.1f MiB/s", by / 1048576 / t)
            printf "  %-7s %9.3f s  %s  peak %8.1f MiB  %7.0f B/file", label, t, rate, m / 1048576, m / f
            if (label != "ours") printf "  ours/%s %5.2fx", label, o / t
            printf "\n"
        }
        BEGIN { printf "%s\n", n; tool("ours", o, om); tool("rsync", r, rm); tool("unison", u, um) }'
}
# GOAL-TEXT VALUE LIMIT: "met" when VALUE <= LIMIT (a missing value: not measured).
goal() {
    awk -v g="$1" -v v="$2" -v l="$3" 'BEGIN {
        if (v == "-" || l == "-") { printf "  goal %-60s not measured\n", g; exit }
        printf "  goal %-60s %s (%.3f against %.3f)\n", g, (v + 0 <= l + 0 ? "met" : "NOT met"), v, l }'
}

count=$(printf "%'d" "$small" 2>/dev/null || echo "$small")
echo "making $count small files ..." >&2
make_small_files "$work/small" "$small"
small_bytes=$(du -sb "$work/small" | cut -f1)

# At rest: a nothing-to-do run over 10 files, what client and server hold without the tree.
mkdir -p "$work/rest" "$share/rest"
for i in $(seq 10); do head -c 100 /dev/urandom >"$work/rest/f$i"; done
ours "$work/rest" "$share/rest" 2 >/dev/null
read -r _ rest_peak < <(ours "$work/rest" "$share/rest" 2)
mkdir -p "$share/small" "$module_dir/small" "$unison_dir/small"
sync

# B4-B1: first copy to the server.
read -r o om < <(ours "$work/small" "$share/small" 2)
r=- rm=- rs=- u=- um=-
if have rsync; then read -r r rm < <(rsync_up "$work/small" small); rs=$(flushed); fi
if have unison; then read -r u um < <(unison_run "$work/small" "$unison_dir/small"); sync; fi
show "B4-B1 $count files, first copy to the server" "$small" "$small_bytes" "$o" "$om" "$r" "$rm" "$u" "$um"
goal "B4-B1 ours' s <= rsync's + sync's" "$o" "$( [[ $r == - ]] && echo - || awk -v a="$r" -v b="$rs" 'BEGIN { print a + b }')"

# B4-B2: nothing to do.
read -r o om < <(ours "$work/small" "$share/small" 2)
r=- rm=- u=- um=-
if have rsync; then read -r r rm < <(rsync_up "$work/small" small); fi
if have unison; then read -r u um < <(unison_run "$work/small" "$unison_dir/small"); fi
show "B4-B2 $count files, nothing to do" "$small" "$small_bytes" "$o" "$om" "$r" "$rm" "$u" "$um"
goal "B4-B2 ours' s <= 0.5x rsync's" "$o" "$( [[ $r == - ]] && echo - || awk -v a="$r" 'BEGIN { print a * 0.5 }')"
goal "B4-B2 ours' peak bytes per file above rest <= 600" \
    "$(awk -v m="$om" -v r="$rest_peak" -v f="$small" 'BEGIN { print (m - r) / f }')" 600
for side in "$share/small" "$module_dir/small" "$unison_dir/small"; do
    [[ $side == "$module_dir/small" ]] && ! have rsync && continue
    [[ $side == "$unison_dir/small" ]] && ! have unison && continue
    n=$(find "$side" -type f | wc -l)
    [[ $n -eq $small ]] || { echo "$side holds $n files, not $small" >&2; exit 1; }
done
rm -rf "$work/small"

# B4-D1: the server's folder is the source, an empty folder here the target.
mkdir -p "$work/down-ours" "$work/down-rsync" "$work/down-unison"
sync
read -r o om < <(ours "$work/down-ours" "$share/small" 3)
r=- rm=- rs=- u=- um=-
if have rsync; then read -r r rm < <(rsync_down small "$work/down-rsync"); rs=$(flushed); fi
if have unison; then read -r u um < <(unison_run "$work/down-unison" "$unison_dir/small"); sync; fi
show "B4-D1 $count files, first copy from the server" "$small" "$small_bytes" "$o" "$om" "$r" "$rm" "$u" "$um"
goal "B4-D1 ours' s <= rsync's + sync's" "$o" "$( [[ $r == - ]] && echo - || awk -v a="$r" -v b="$rs" 'BEGIN { print a + b }')"
n=$(find "$work/down-ours" -type f | wc -l)
[[ $n -eq $small ]] || { echo "our copy from the server holds $n files, not $small" >&2; exit 1; }
rm -rf "$share/small" "$module_dir/small" "$unison_dir/small" "$work/down-ours" "$work/down-rsync" "$work/down-unison"

size=$( (( big % 1024 == 0 )) && echo "$((big / 1024)) GiB" || echo "$big MiB")
big_bytes=$((big * 1048576))
echo "making one $size file ..." >&2
mkdir -p "$work/big" "$share/big" "$module_dir/big" "$unison_dir/big"
dd if=/dev/urandom of="$work/big/big.bin" bs=16M count=$((big / 16)) status=none
sync
# The disk's own write speed, where the server writes.
t0=$(now)
dd if=/dev/zero of="$share/dd.bin" bs=16M count=$((big / 16)) conv=fdatasync status=none
disk=$(awk -v a="$t0" -v b="$(now)" -v s="$big_bytes" 'BEGIN { printf "%.3f", s / (b - a) }')
rm -f "$share/dd.bin"
sync
echo "disk: $(awk -v d="$disk" 'BEGIN { printf "%.1f MiB/s", d / 1048576 }') (dd conv=fdatasync, $size)"

# B4-B3: the large file to the server.
read -r o om < <(ours "$work/big" "$share/big" 2)
r=- rm=- u=- um=-
if have rsync; then read -r r rm < <(rsync_up "$work/big" big); sync; fi
if have unison; then read -r u um < <(unison_run "$work/big" "$unison_dir/big"); sync; fi
show "B4-B3 one $size file to the server" 1 "$big_bytes" "$o" "$om" "$r" "$rm" "$u" "$um"
goal "B4-B3 0.85x the disk's MiB/s <= ours" "$(awk -v d="$disk" 'BEGIN { print 0.85 * d / 1048576 }')" \
    "$(awk -v t="$o" -v s="$big_bytes" 'BEGIN { print s / t / 1048576 }')"
cmp -s "$work/big/big.bin" "$share/big/big.bin" || { echo "our copy differs" >&2; exit 1; }
if have rsync; then cmp -s "$work/big/big.bin" "$module_dir/big/big.bin" || { echo "rsync's copy differs" >&2; exit 1; }; fi
rm -rf "$work/big" "$module_dir/big" "$unison_dir/big"

# B4-D3: the same file from the server.
mkdir -p "$module_dir/big" "$unison_dir/big" "$work/down-ours" "$work/down-rsync" "$work/down-unison"
cp "$share/big/big.bin" "$module_dir/big/" && cp "$share/big/big.bin" "$unison_dir/big/"
sync
read -r o om < <(ours "$work/down-ours" "$share/big" 3)
r=- rm=- u=- um=-
if have rsync; then read -r r rm < <(rsync_down big "$work/down-rsync"); sync; fi
if have unison; then read -r u um < <(unison_run "$work/down-unison" "$unison_dir/big"); sync; fi
show "B4-D3 one $size file from the server" 1 "$big_bytes" "$o" "$om" "$r" "$rm" "$u" "$um"
goal "B4-D3 0.85x the disk's MiB/s <= ours" "$(awk -v d="$disk" 'BEGIN { print 0.85 * d / 1048576 }')" \
    "$(awk -v t="$o" -v s="$big_bytes" 'BEGIN { print s / t / 1048576 }')"
cmp -s "$share/big/big.bin" "$work/down-ours/big.bin" || { echo "our copy from the server differs" >&2; exit 1; }
