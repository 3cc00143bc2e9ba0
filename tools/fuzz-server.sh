#!/usr/bin/env bash
# Fuzzes the server core with libFuzzer under the address sanitizer for a bounded time: the
# request dispatcher (the byte stream of one connection, over a sandbox it must never leave)
# and the Config.dvu loader, half the time each, from the seeds they write. CI runs it for a
# few seconds (scripts/test.sh). Needs clang (apt-get install clang libclang-rt-14-dev).
#   tools/fuzz-server.sh [SECONDS]        (default 120; BUILD_DIR overrides the build folder)
set -euo pipefail

SECONDS_TO_RUN="${1:-120}"
# shellcheck source=tools/fuzz-build.sh
source "$(dirname "$0")/fuzz-build.sh"
fuzz_build request_fuzz config_fuzz

HALF=$(( (SECONDS_TO_RUN + 1) / 2 ))
for target in request_fuzz config_fuzz; do
  CORPUS="$BUILD/$target-corpus"
  mkdir -p "$CORPUS"
  # Each target's sandbox stays in one place, so the paths in its corpus keep naming it.
  export DUVA_FUZZ_SANDBOX="$BUILD/$target-sandbox"
  # The seeds are written by the target itself and run once (what they do is shown only when
  # one fails), then the run is bounded in time and memory.
  if ! DUVA_FUZZ_SEEDS="$CORPUS" "$BUILD/bin/$target" -runs=0 -artifact_prefix="$BUILD/$target-" "$CORPUS" \
    >"$BUILD/$target-seeds.log" 2>&1; then
    cat "$BUILD/$target-seeds.log" >&2
    echo "$target fails on its seeds" >&2
    exit 1
  fi
  "$BUILD/bin/$target" -max_total_time="$HALF" -rss_limit_mb=1024 -timeout=20 -max_len=65536 \
    -artifact_prefix="$BUILD/$target-" "$CORPUS"
done
