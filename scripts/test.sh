#!/usr/bin/env bash
# Installs what is missing, checks the include walls, builds everything with the address and
# undefined-behaviour sanitizers, and runs every test. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Which folder may include which (docs/DEVELOPING.md, Walls): checked before anything is built.
python3 scripts/check-layers.py

build=${DUVA_TEST_BUILD:-build/test}
jobs=$(nproc)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUVA_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Tests labelled slow (a message file above the DIFAT threshold) run only by hand:
#   ctest --test-dir build/test -L slow
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE slow

# Every window at three scales on a virtual X display, saved and checked.
DUVA_TEST_BUILD="$build" bash scripts/screenshots.sh

# The engine's threads, the window layer's cross-thread dialogs, the listing's threads, the
# network's aborts, the sharing server's connections and questions, and the run dialogs and the
# main window over the engine once more under ThreadSanitizer: only their own tests are built there.
tsan=${DUVA_TSAN_BUILD:-build/tsan}
tsan_targets="platform_sync_manualresetevent_test platform_window_window_test engine_interfaces_syncnotifyqueue_test
  engine_syncmgr_syncrun_test engine_syncmgr_syncpreview_test engine_syncmgr_syncrestore_test
  ui_bridge_rundialog_test ui_bridge_pump_test ui_qt_messagebox_test net_slicedwait_test net_manager_test net_hostfinder_test
  server_core_tcpserver_test server_core_trust_test server_core_locks_test server_core_responder_test
  server_core_stoporder_test common_records_sharedtext_test fileaccess_listingthreads_test
  client_core_previewmodel_test client_core_restoremodel_test client_core_extractmodel_test
  client_windows_conflictdialogs_test client_windows_previewdialog_test client_windows_restoredialog_test client_windows_mainwindow_test"
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUVA_SANITIZE=thread >/dev/null
# shellcheck disable=SC2086
cmake --build "$tsan" -j "$jobs" --target $tsan_targets
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --timeout 300 \
  -R '^(SharedText|ItemPath|TextArena|ManualResetEvent|WindowQueue|WorkerThread|PromptService|MessageWait|SyncNotify|SyncInterface|SyncManager|SyncExtract|RunDialog|GuiMessagePump|MessageBox\.|SlicedWait|Manager\.|Hostfinder|TcpFront|Trust|TrustedHostUpdate|Locks|Responder|StopOrder|PreviewModel|RestoreModel|ExtractModel|ConflictRun|PreviewDialog|RestoreDialog|MainWindow\.|ListingThreads)'

# ---- Package phase (self-contained: needs nothing built above) -------------------------------
# The Debian package, built without sanitizers from the deliverables alone (scripts/package.sh),
# installed, run and removed for real (scripts/package-check.sh); its pictures go to
# build/package-check. Installing needs root: elsewhere the check is skipped with the reason.
deb=$(bash scripts/package.sh)
package_build=${DUVA_PACKAGE_BUILD:-build/release}
cmake --build "$package_build" -j "$jobs" --target windowshot
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/package-check.sh "$deb" "$package_build/bin/windowshot" build/package-check
else
  echo "package check skipped: installing a package needs root"
fi
# ---- End of the package phase ------------------------------------------------------------------
