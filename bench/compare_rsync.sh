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

# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

echo "making 100,000 small files ..." >&2
make_small_files "$work/small/src" 100000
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
