#!/usr/bin/env bash
# Times one file task through the sync manager (DuvaSyncBench) against `rsync -a` on the same
# trees, in one run: 100,000 small files copied to an empty folder, the same trees again with
# nothing changed, and one 2 GiB file. Prints each time and the ratio ours / rsync.
#
#   bench/compare_rsync.sh BUILD_FOLDER        (a build configured with -DDUVA_BENCH=ON)
#
# Both tools run on a warm page cache, one after the other, on the same file system. The
# settings, logs and registry of the run go to a temporary home that is removed at the end.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER}
bench=$(cd "$build" && pwd)/bin/DuvaSyncBench
[[ -x $bench ]] || { echo "no $bench: configure with -DDUVA_BENCH=ON and build DuvaSyncBench" >&2; exit 1; }
command -v rsync >/dev/null || { echo "rsync is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/duvabench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

now() { date +%s.%N; }
# seconds of one command
timed() {
    local t0 t1
    t0=$(now)
    "$@" >/dev/null || { echo "failed: $*" >&2; return 1; }
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
report() {
    awk -v n="$1" -v a="$2" -v b="$3" \
        'BEGIN { printf "%-28s ours %8.3f s   rsync %8.3f s   ratio %6.2f\n", n, a, b, (b > 0 ? a / b : 0) }'
}

echo "making 100,000 small files ..." >&2
mkdir -p "$work/small/src"
python3 - "$work/small/src" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, "d%03d" % d)
    os.mkdir(folder)
    for f in range(1000):
        with open(os.path.join(folder, "f%04d.txt" % f), "wb") as out:
            out.write(os.urandom(64 + (d * 1000 + f) % 448))
PY
mkdir -p "$work/small/ours" "$work/small/rsync"
sync

ours=$(timed "$bench" --folder1 "$work/small/src" --folder2 "$work/small/ours")
theirs=$(timed rsync -a "$work/small/src/" "$work/small/rsync/")
report "100,000 files, first copy" "$ours" "$theirs"

ours=$(timed "$bench" --folder1 "$work/small/src" --folder2 "$work/small/ours")
theirs=$(timed rsync -a "$work/small/src/" "$work/small/rsync/")
report "100,000 files, unchanged" "$ours" "$theirs"
rm -rf "$work/small"

echo "making one 2 GiB file ..." >&2
mkdir -p "$work/big/src" "$work/big/ours" "$work/big/rsync"
dd if=/dev/urandom of="$work/big/src/big.bin" bs=16M count=128 status=none
sync
ours=$(timed "$bench" --folder1 "$work/big/src" --folder2 "$work/big/ours")
theirs=$(timed rsync -a "$work/big/src/" "$work/big/rsync/")
report "one 2 GiB file" "$ours" "$theirs"
cmp -s "$work/big/src/big.bin" "$work/big/ours/big.bin" || { echo "the copy differs" >&2; exit 1; }
