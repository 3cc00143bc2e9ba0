#!/usr/bin/env bash
# Times one file task through the sync manager (DuvaSyncBench) against `rsync -a` on the same
# trees, in one run, and prints for each workload both times, their ratio, files per second,
# the peak memory of both (all of a tool's processes summed) and bytes per file:
#
#   B1      100,000 small files (64 to 511 bytes, 1,000 folders) copied to an empty folder
#   B2      the same trees again, nothing to do
#   B2-1M   1,000,000 empty files (1,000 folders), both targets already the same, nothing to do
#   B3      one 2 GiB file, beside `dd`'s own write speed for the same size on the same disk
#
# Each goal of the workload is printed after its line, with "met" or "NOT met".
#
#   bench/compare_rsync.sh BUILD_FOLDER        (a build configured with -DDUVA_BENCH=ON)
#
# Sizes for a quicker look (the goals are set for the defaults; file counts in thousands):
# FILES=20000 LARGE_FILES=200000 BIG_MIB=512 bench/compare_rsync.sh build/rel; LARGE_FILES=0 or
# BIG_MIB=0 leaves that one out. SKIP_B1=1 leaves B1 out: B2's targets are then made with
# `cp -a`, which keeps the times, so that B2 has nothing to do all the same.
# Ours and rsync alternate on a warm page cache, on the same file system, RUNS times each
# (default 3; B3 once): the times printed are the medians, the peaks the largest. Each B1 run
# copies into an emptied folder. The settings, logs and registry of the run go to a temporary
# home that is removed at the end. rsync is installed first when it is missing.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER}
bench=$(cd "$build" && pwd)/bin/DuvaSyncBench
[[ -x $bench ]] || { echo "no $bench: configure with -DDUVA_BENCH=ON and build DuvaSyncBench" >&2; exit 1; }
if ! command -v rsync >/dev/null; then
    echo "installing rsync ..." >&2
    if [[ $(id -u) -eq 0 ]]; then apt-get install -y -qq rsync >/dev/null; else sudo apt-get install -y -qq rsync >/dev/null; fi
fi

files=${FILES:-100000}
large=${LARGE_FILES:-1000000}
big_mib=${BIG_MIB:-2048}
skip_b1=${SKIP_B1:-0}
runs=${RUNS:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/duvabench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

# Runs a command and prints "seconds peak_bytes": the wall time, and the sum over the command
# and every process it started of each one's peak resident size (VmHWM), sampled every 10 ms.
# The processes are found through their parents' children lists, so that the sampling itself
# costs little beside what is timed (a whole /proc scan only where those lists are missing).
measure() {
    python3 - "$@" <<'PY'
import os, subprocess, sys, time

def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None

have_children = read("/proc/%d/task/%d/children" % (os.getpid(), os.getpid())) is not None

def children(pid):
    if have_children:
        out = []
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            return out
        for tid in tasks:
            text = read("/proc/%d/task/%s/children" % (pid, tid))
            if text:
                out.extend(int(c) for c in text.split())
        return out
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            text = read("/proc/%s/stat" % entry)
            try:
                if text and int(text.rsplit(")", 1)[1].split()[1]) == pid:
                    out.append(int(entry))
            except (IndexError, ValueError):
                pass
    return out

def hwm(pid):
    text = read("/proc/%d/status" % pid) or ""
    for line in text.splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
    return 0

t0 = time.monotonic()
proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
peaks = {}
while proc.poll() is None:
    todo = [proc.pid]
    while todo:
        pid = todo.pop()
        peaks[pid] = max(peaks.get(pid, 0), hwm(pid))
        todo.extend(children(pid))
    time.sleep(0.01)
seconds = time.monotonic() - t0
if proc.returncode != 0:
    sys.exit("failed: %s" % " ".join(sys.argv[1:]))
print("%.3f %d" % (seconds, sum(peaks.values())))
PY
}

# RUNS PREPARE OURS... -- RSYNC...: ours and rsync alternately RUNS times (PREPARE, a shell
# function or ":", before each), then "ours_seconds ours_peak rsync_seconds rsync_peak": the
# median times and the largest peaks.
alternate() {
    local runs=$1 prepare=$2
    shift 2
    local ours=() theirs=() side=ours
    for arg in "$@"; do
        if [[ $arg == -- ]]; then side=theirs; continue; fi
        if [[ $side == ours ]]; then ours+=("$arg"); else theirs+=("$arg"); fi
    done
    local times_o=() times_r=() peak_o=0 peak_r=0 t m
    for ((i = 0; i < runs; ++i)); do
        "$prepare" ours
        read -r t m < <(measure "${ours[@]}")
        times_o+=("$t"); ((m > peak_o)) && peak_o=$m
        "$prepare" rsync
        read -r t m < <(measure "${theirs[@]}")
        times_r+=("$t"); ((m > peak_r)) && peak_r=$m
    done
    echo "$(median "${times_o[@]}") $peak_o $(median "${times_r[@]}") $peak_r"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# NAME FILES OURS_SECONDS OURS_PEAK RSYNC_SECONDS RSYNC_PEAK: one line of figures.
report_row() {
    awk -v n="$1" -v f="$2" -v a="$3" -v am="$4" -v b="$5" -v bm="$6" 'BEGIN {
        printf "%-8s ours %8.3f s %9.0f files/s %7.1f MB %6.0f B/file | rsync %8.3f s %7.1f MB %5.0f B/file | ratio %5.2f\n",
            n, a, (a > 0 ? f / a : 0), am / 1e6, am / f, b, bm / 1e6, bm / f, (b > 0 ? a / b : 0) }'
}

# goal TEXT CONDITION (an awk expression over the given name=value pairs)
goal() {
    local text=$1 cond=$2
    shift 2
    local args=()
    for kv in "$@"; do args+=(-v "$kv"); done
    awk "${args[@]}" "BEGIN { exit !($cond) }" && echo "  goal: $text: met" || echo "  goal: $text: NOT met"
}

# FOLDER COUNT: COUNT empty files in folders of 1,000 below FOLDER.
make_empty_files() {
    python3 - "$1" "$2" <<'PY'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
os.makedirs(root, exist_ok=True)
for d in range(total // 1000):
    folder = os.path.join(root, "d%04d" % d)
    os.mkdir(folder)
    for f in range(1000):
        open(os.path.join(folder, "f%04d.txt" % f), "wb").close()
PY
}

echo "B1/B2: making $files small files ..." >&2
make_small_files "$work/small/src" "$files"
mkdir -p "$work/small/ours" "$work/small/rsync"
sync

if [[ $skip_b1 == 1 ]]; then
    rmdir "$work/small/ours" "$work/small/rsync"
    cp -a "$work/small/src" "$work/small/ours"
    cp -a "$work/small/src" "$work/small/rsync"
    sync
else
    # Each run copies into an empty folder, with the last run's writes on disk first.
    empty_target() {
        rm -rf "$work/small/$1"
        mkdir -p "$work/small/$1"
        sync
    }
    read -r o1 om1 r1 rm1 < <(alternate "$runs" empty_target \
        "$bench" --folder1 "$work/small/src" --folder2 "$work/small/ours" -- rsync -a "$work/small/src/" "$work/small/rsync/")
    report_row B1 "$files" "$o1" "$om1" "$r1" "$rm1"
    goal "at most 0.8 x rsync" "a <= 0.8 * b" a="$o1" b="$r1"
    goal "at least 20,000 files/s" "f / a >= 20000" f="$files" a="$o1"
    diff -r "$work/small/src" "$work/small/ours" >/dev/null || { echo "the copies differ" >&2; exit 1; }
fi

read -r o2 om2 r2 rm2 < <(alternate "$runs" : \
    "$bench" --folder1 "$work/small/src" --folder2 "$work/small/ours" -- rsync -a "$work/small/src/" "$work/small/rsync/")
report_row B2 "$files" "$o2" "$om2" "$r2" "$rm2"
goal "at most 0.25 x rsync" "a <= 0.25 * b" a="$o2" b="$r2"
goal "at most 500 bytes of peak memory per file" "m / f <= 500" m="$om2" f="$files"
rm -rf "$work/small"

if [[ $large -gt 0 ]]; then
    echo "B2-1M: making $large empty files and two copies of them ..." >&2
    make_empty_files "$work/large/src" "$large"
    cp -a "$work/large/src" "$work/large/ours"
    cp -a "$work/large/src" "$work/large/rsync"
    sync
    read -r o3 om3 r3 rm3 < <(alternate "$runs" : \
        "$bench" --folder1 "$work/large/src" --folder2 "$work/large/ours" -- rsync -a "$work/large/src/" "$work/large/rsync/")
    report_row B2-1M "$large" "$o3" "$om3" "$r3" "$rm3"
    goal "at most 0.25 x rsync" "a <= 0.25 * b" a="$o3" b="$r3"
    goal "at most 500 bytes of peak memory per file" "m / f <= 500" m="$om3" f="$large"
    awk -v a="$om2" -v fa="$files" -v b="$om3" -v fb="$large" \
        'BEGIN { printf "  growth: %.0f -> %.0f bytes/file from %d to %d files (linear when about equal)\n", a / fa, b / fb, fa, fb }'
    rm -rf "$work/large"
fi

if [[ $big_mib -gt 0 ]]; then
    echo "B3: making one $big_mib MiB file ..." >&2
    mkdir -p "$work/big/src" "$work/big/ours" "$work/big/rsync"
    dd if=/dev/urandom of="$work/big/src/big.bin" bs=16M count=$((big_mib / 16)) status=none
    sync
    read -r d3 _ < <(measure dd if="$work/big/src/big.bin" of="$work/big/dd.bin" bs=16M conv=fdatasync status=none)
    rm -f "$work/big/dd.bin"
    read -r o4 om4 < <(measure "$bench" --folder1 "$work/big/src" --folder2 "$work/big/ours")
    read -r r4 rm4 < <(measure rsync -a "$work/big/src/" "$work/big/rsync/")
    report_row B3 1 "$o4" "$om4" "$r4" "$rm4"
    awk -v m="$big_mib" -v d="$d3" -v a="$o4" \
        'BEGIN { printf "  dd (with fdatasync) %.3f s, %.0f MiB/s; ours %.0f MiB/s = %.2f of dd\n", d, m / d, m / a, d / a }'
    goal "at least 0.85 of dd's write speed" "d / a >= 0.85" d="$d3" a="$o4"
    cmp -s "$work/big/src/big.bin" "$work/big/ours/big.bin" || { echo "the copy differs" >&2; exit 1; }
fi
