#!/usr/bin/env bash
# Fuzzes the message-file reader with libFuzzer under the address sanitizer for a bounded
# time. Not part of CI. Needs clang (apt-get install clang).
#   tools/fuzz-msgfile.sh [SECONDS]        (default 120; BUILD_DIR overrides the build folder)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_TO_RUN="${1:-120}"
BUILD="${BUILD_DIR:-$ROOT/build-fuzz}"
command -v clang++ >/dev/null || { echo "clang++ is missing: apt-get install clang" >&2; exit 2; }

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUVA_FUZZ=ON -DDUVA_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$BUILD" --target msgfile_fuzz duvamsg -j3 >/dev/null

# Seeds: message files written by the service itself.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
CORPUS="$BUILD/msgfile-corpus"
mkdir -p "$CORPUS"
export DUVA_MAIL_HOME="$WORK/mail"
T="$BUILD/bin/duvamsg"
"$T" create-profile Seed >/dev/null
"$T" create-store Seed Store >/dev/null
printf 'a,b\n1,2\n' > "$WORK/data.csv"
ID1=$("$T" add-message Seed 'Store\Inbox' --subject "Seed one" --body "Hello {there}" --from "Ann <ann@x.org>" \
  --to "Bob <bob@x.org>" --cc "Cid <cid@x.org>" --attach "$WORK/data.csv" --received "2024-01-02 03:04")
ID2=$("$T" add-message Seed 'Store\Inbox' --subject "Seed two" --unread)
"$T" export Seed "$ID1" "$CORPUS/seed1.msg" >/dev/null
"$T" export Seed "$ID2" "$CORPUS/seed2.msg" >/dev/null

"$BUILD/bin/msgfile_fuzz" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$BUILD/" "$CORPUS"
