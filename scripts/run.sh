#!/usr/bin/env bash
# Installs what is missing, builds the product's programs and starts the client (DuvaUtil) with
# the arguments given ("/lang <code>", "/sched <task number>").
#
# Without a graphical display (a server, a fresh container) it cannot show the window to anyone:
# it starts the client on a virtual display instead, saves a picture of its main window under
# the build folder, prints where, and ends the client (exit 0, bounded in time).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${DUVA_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs and the libraries they load, not the tests. The sharing server joins the
# list once its target exists.
targets=(DuvaUtil BrvSyncScheduler Sweepro duvamsg windowshot)
if grep -q "^DVUServer: " <<<"$(cmake --build "$build" --target help)"; then targets+=(DVUServer); fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

client="$build/bin/DuvaUtil"

# A display the client can use: a platform named outright, or an X server that answers.
has_display() {
  if [ -n "${QT_QPA_PLATFORM:-}" ] && [ "${QT_QPA_PLATFORM#xcb}" = "$QT_QPA_PLATFORM" ]; then return 0; fi
  [ -n "${DISPLAY:-}" ] || return 1
  "$build/bin/windowshot" --probe >/dev/null 2>&1
}

if has_display; then
  exec "$client" "$@"
fi

echo "No graphical display here, so the client's window cannot be shown to you."
echo "Showing that it works instead: the client starts on a virtual display (Xvfb) and its main window is saved."
shot="$(pwd)/$build/DuvaUtil-main-window.png"
rm -f "$shot"
# The window's title is the product name of the UI-string file the client uses.
title=$(sed -n 's/^DLG_MAIN_NAME=//p' src/engine/uistrings/ENG.ini | tr -d '\r')
set +e
timeout -k 5 120 xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  client=$1 shooter=$2 title=$3 shot=$4
  shift 4
  QT_QPA_PLATFORM=xcb "$client" "$@" &
  pid=$!
  "$shooter" "$title" "$shot" 60
  rc=$?
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit $rc' _ "$client" "$build/bin/windowshot" "$title" "$shot" "$@"
rc=$?
set -e
if [ $rc -ne 0 ] || [ ! -s "$shot" ]; then
  echo "The client's window could not be captured (exit code $rc)." >&2
  exit 1
fi
echo "The client ran; a picture of its main window: $shot"
echo "On a desktop, run scripts/run.sh there to use the client itself."
exit 0
