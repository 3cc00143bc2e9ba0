#!/usr/bin/env bash
# Fuzzes the message-file reader with libFuzzer under the address sanitizer for a bounded
# time, from the seeds it writes. CI runs it for a few seconds (scripts/test.sh). Needs clang
# (apt-get install clang libclang-rt-14-dev).
#   tools/fuzz-msgfile.sh [SECONDS]        (default 120; BUILD_DIR overrides the build folder)
set -euo pipefail

SECONDS_TO_RUN="${1:-120}"
# shellcheck source=tools/fuzz-build.sh
source "$(dirname "$0")/fuzz-build.sh"
fuzz_build msgfile_fuzz duvamsg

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
# The target's first byte picks the input's kind: 0 a whole file, 1 named-property streams,
# 2 a chain of embedded messages.
for n in 1 2; do
  ID=$([ "$n" = 1 ] && echo "$ID1" || echo "$ID2")
  "$T" export Seed "$ID" "$WORK/seed$n.msg" >/dev/null
  { printf '\x00'; cat "$WORK/seed$n.msg"; } > "$CORPUS/seed$n"
done
# Named: one custom GUID, a string-named and a numbered entry, and a property stream using both.
python3 - "$CORPUS" <<'PY'
import struct, sys
guid = bytes(range(16))
name = "Keywords".encode("utf-16-le")
strings = struct.pack("<I", len(name)) + name
entries = struct.pack("<II", 0, (0 << 16) | (2 << 1) | 1) + struct.pack("<II", 0x8506, (1 << 16) | (3 << 1))
props = struct.pack("<IIII", 0x8000001F, 6, 10, 0) + struct.pack("<IIQ", 0x80010003, 6, 7)
open(sys.argv[1] + "/seed-named", "wb").write(
    b"\x01" + struct.pack("<HHH", len(guid), len(entries), len(strings)) + guid + entries + strings + props)
open(sys.argv[1] + "/seed-embedded", "wb").write(
    b"\x02" + bytes([3]) + struct.pack("<IIQ", 0x00170003, 6, 1) + struct.pack("<IIII", 0x0037001F, 6, 6, 0))
PY

"$BUILD/bin/msgfile_fuzz" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$BUILD/" "$CORPUS"
