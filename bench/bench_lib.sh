# shellcheck shell=bash
# Shared by the comparison scripts (sourced): the time of one command and one line of figures.

# Where the timed commands' output goes.
bench_log=${bench_log:-/dev/null}

now() { date +%s.%N; }

# Seconds of one command; a failure stops the script with the end of its output.
timed() {
    local t0 t1
    t0=$(now)
    "$@" >>"$bench_log" 2>&1 || { echo "failed: $*" >&2; [[ $bench_log != /dev/null ]] && tail -20 "$bench_log" >&2; return 1; }
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

# NAME OURS RSYNC: both times and the ratio ours / rsync.
report() {
    awk -v n="$1" -v a="$2" -v b="$3" \
        'BEGIN { printf "%-28s ours %8.3f s   rsync %8.3f s   ratio %6.2f\n", n, a, b, (b > 0 ? a / b : 0) }'
}

# FOLDER COUNT: COUNT small files (64 to 511 random bytes) in folders of 1,000 below FOLDER.
make_small_files() {
    mkdir -p "$1"
    python3 - "$1" "$2" <<'PY'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
for d in range(total // 1000):
    folder = os.path.join(root, "d%03d" % d)
    os.mkdir(folder)
    for f in range(1000):
        with open(os.path.join(folder, "f%04d.txt" % f), "wb") as out:
            out.write(os.urandom(64 + (d * 1000 + f) % 448))
PY
}
