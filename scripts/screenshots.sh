#!/usr/bin/env bash
# Shows every window the screenshot program knows (tools/screens) at 96, 144 and 192 dpi on a
# virtual X display, on the real X11 platform: each is saved as build/screens/<name>@<dpi>.png
# once it is exposed and checked by the layout and key checks. A window that does not open within
# 10 s or fails a check fails the script. Extra arguments name the windows to show (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${DUVA_TEST_BUILD:-build/test}
out=${DUVA_SCREENS_DIR:-build/screens}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUVA_SANITIZE=address,undefined >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target screens

rm -rf "$out"
mkdir -p "$out"
# No strict string checks here: the X keyboard library hands strndup buffers that end at the
# length given, without a terminating zero, which strndup allows.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=xcb
timeout 600 xvfb-run -a -s "-screen 0 1600x1200x24" "$build/bin/screens" "$out" "$@"
echo "Screenshots in $out"
