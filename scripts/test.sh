#!/usr/bin/env bash
# Installs what is missing, checks the include walls, builds everything with the address and
# undefined-behaviour sanitizers, and runs every test and each fuzz target over its seeds. Any
# sanitizer report fails the run.
# Each phase ends with a line "== <phase>: <wall> wall, <cpu> CPU", and the run with all of them.
set -euo pipefail
cd "$(dirname "$0")/.."

# Wall and CPU time (this script's children, user and system) of each phase.
phases=()
phase_wall=$SECONDS
phase_cpu=0
times_file=$(mktemp)
cpu_now=0
children_cpu() {  # into cpu_now: CPU seconds of the finished children so far (the shell's `times`)
  times >"$times_file"
  cpu_now=$(awk 'NR == 2 {
    n = split($0, f, " "); s = 0
    for (i = 1; i <= n; i++) { split(f[i], p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] }
    printf "%d", s }' "$times_file")
}
duration() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
phase() {
  children_cpu
  phases+=("$(printf '%-22s %s wall, %s CPU' "$1:" "$(duration $((SECONDS - phase_wall)))" \
    "$(duration $((cpu_now - phase_cpu)))")")
  echo "== ${phases[-1]}"
  phase_wall=$SECONDS
  phase_cpu=$cpu_now
}
summary() {
  local rc=$? p
  trap - EXIT
  children_cpu
  echo "== Phases$([ "$rc" -eq 0 ] || echo " (failed, exit $rc)"):"
  for p in "${phases[@]}"; do echo "   $p"; done
  printf '   %-22s %s wall, %s CPU\n' "total:" "$(duration "$SECONDS")" "$(duration "$cpu_now")"
  rm -f "$times_file"
  exit "$rc"
}
trap summary EXIT

bash scripts/install-deps.sh
phase install

# Which folder may include which (docs/DEVELOPING.md, Walls): checked before anything is built.
python3 scripts/check-layers.py
phase "layer check"

build=${DUVA_TEST_BUILD:-build/test}
jobs=$(nproc)
# DUVA_CCACHE=1 compiles through ccache (a developer's repeated runs); CI has none and needs none.
launcher=()
if [ "${DUVA_CCACHE:-0}" = 1 ]; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Debug information: line tables only, all a sanitizer's report needs (file and line of each
# frame); the build is faster and its programs smaller than with full information.
debug=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUVA_SANITIZE=address,undefined "${debug[@]}" \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
phase build

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Tests labelled slow (a message file above the DIFAT threshold) run only by hand:
#   ctest --test-dir build/test -L slow
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE slow
phase tests

# Every window at three scales on a virtual X display, saved and checked.
DUVA_TEST_BUILD="$build" bash scripts/screenshots.sh
phase screenshots

# The engine's threads, the window layer's cross-thread dialogs, the listing's threads, the
# network's aborts, the sharing server's connections, questions and put batches, the copies made
# ahead over the network, and the run dialogs and the main window over the engine once more
# under ThreadSanitizer: only these test files are built
# there, into their folders' programs, with the libraries they link.
tsan=${DUVA_TSAN_BUILD:-build/tsan}
tsan_tests=(platform/sync/manualresetevent_test platform/window/window_test engine/interfaces/syncnotifyqueue_test
  engine/syncmgr/syncrun_test engine/syncmgr/syncpreview_test engine/syncmgr/syncrestore_test
  ui/bridge/rundialog_test ui/bridge/pump_test ui/qt/messagebox_test net/slicedwait_test net/manager_test
  net/hostfinder_test server/core/tcpserver_test server/core/trust_test server/core/admission_test server/core/locks_test
  server/core/responder_test server/core/stoporder_test common/records/sharedtext_test fileaccess/listingthreads_test
  client/core/previewmodel_test client/core/restoremodel_test client/core/extractmodel_test
  client/windows/conflictdialogs_test client/windows/previewdialog_test client/windows/restoredialog_test
  client/windows/mainwindow_test dataio/remote/downloadsahead_test dataio/remote/uploadsahead_test
  dataio/remote/p2pdorvik_test server/core/putbatcher_test server/core/stamps_test)
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUVA_SANITIZE=thread "${debug[@]}" "${launcher[@]}" \
  "-DDUVA_TEST_ONLY=$(IFS=';'; echo "${tsan_tests[*]}")" >/dev/null
cmake --build "$tsan" -j "$jobs" --target test_programs
phase "ThreadSanitizer build"

TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --timeout 300 \
  -R '^(SharedText|ItemPath|TextArena|ManualResetEvent|WindowQueue|WorkerThread|PromptService|MessageWait|SyncNotify|SyncInterface|SyncManager|SyncExtract|RunDialog|GuiMessagePump|MessageBox\.|SlicedWait|Manager\.|Hostfinder|TcpFront|AdmissionDoor|Trust|TrustedHostUpdate|Locks|Responder|StopOrder|PreviewModel|RestoreModel|ExtractModel|ConflictRun|PreviewDialog|RestoreDialog|MainWindow\.|ListingThreads|DownloadsAhead|UploadsAhead|P2PDorvik\.AFolderHere|PutBatcher/|Batch\.|StampedPuts)'
phase "ThreadSanitizer tests"

# Each fuzz target over its seeds, then fuzzed for a few seconds (tools/fuzz-*.sh), in a clang
# build of the fuzz targets alone (and duvamsg, which writes the message files' seeds).
fuzz_build=$(realpath -m "${DUVA_FUZZ_BUILD:-build/fuzz}")
export BUILD_DIR="$fuzz_build" DUVA_FUZZ_JOBS="$jobs" DUVA_FUZZ_QUICK=1
# shellcheck disable=SC2016
bash -c 'source tools/fuzz-build.sh && fuzz_build "$@"' fuzz-build msgfile_fuzz duvamsg packet_fuzz payload_fuzz \
  request_fuzz config_fuzz
phase "fuzz build"
# About three seconds per target; each run's output is shown only when it fails, else its count.
for run in "msgfile 3" "wire 3" "server 6"; do
  read -r tool seconds <<<"$run"
  log="$fuzz_build/fuzz-$tool.log"
  if ! bash "tools/fuzz-$tool.sh" "$seconds" >"$log" 2>&1; then
    cat "$log"
    echo "fuzzing ($tool) failed: $log" >&2
    exit 1
  fi
  echo "fuzz-$tool.sh: $(grep -h '^Done ' "$log" | paste -sd ';' -)"
done
unset BUILD_DIR DUVA_FUZZ_JOBS DUVA_FUZZ_QUICK
phase "fuzz runs"

# ---- Package phase (self-contained: needs nothing built above) -------------------------------
# The Debian package, built without sanitizers from the deliverables alone (scripts/package.sh),
# installed, run and removed for real (scripts/package-check.sh); its pictures go to
# build/package-check. Installing needs root: elsewhere the check is skipped with the reason.
deb=$(bash scripts/package.sh)
package_build=${DUVA_PACKAGE_BUILD:-build/package}
cmake --build "$package_build" -j "$jobs" --target windowshot
phase "package build"
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/package-check.sh "$deb" "$package_build/bin/windowshot" build/package-check
else
  echo "package check skipped: installing a package needs root"
fi
phase "package check"
# ---- End of the package phase ------------------------------------------------------------------
