#!/usr/bin/env bash
# Fuzzes the wire's readers with libFuzzer under the address and undefined-behaviour
# sanitizers for a bounded time each: the packet reader on a socket pair (net/fuzz), then the
# payload readers (wire/fuzz: item lists, folder lists, backup replies, strings, item records).
# CI runs it for a few seconds per target (scripts/test.sh). Needs clang (apt-get install clang
# libclang-rt-14-dev).
#   tools/fuzz-wire.sh [SECONDS]        (default 120 per target; BUILD_DIR overrides the build folder)
set -euo pipefail

SECONDS_TO_RUN="${1:-120}"
# shellcheck source=tools/fuzz-build.sh
source "$(dirname "$0")/fuzz-build.sh"
fuzz_build packet_fuzz payload_fuzz

# Seeds: a request, an error report, two packets back to back; and one payload of each kind
# (the first byte picks the reader: 0 file list, 1 mail list, 2 folders, 3 backup, 4 string, 5 item,
# 6 a file list read whole and in pieces).
PACKETS="$BUILD/wire-packet-corpus"
PAYLOADS="$BUILD/wire-payload-corpus"
mkdir -p "$PACKETS" "$PAYLOADS"
printf '\x8c\x1a\x00\x00\x00\x00\x00\x00\x69\x00\x00\x00\x00' > "$PACKETS/request105"
printf '\x8c\x1a\x00\x00\x00\x00\x00\x00\x43\x04\x00\x00\x00\x04\x00\x40\x87' > "$PACKETS/errorreport"
printf '\x8c\x1a\x00\x00\x00\x00\x00\x00\x15\x03\x00\x00\x00abc\x8c\x1a\x00\x00\x00\x00\x00\x00\x18\x00\x00\x00\x00' \
  > "$PACKETS/twopackets"
item() {  # kind, relative path, name
  printf "\\x$(printf %02x "$1")\\x00\\x00\\x00"
  printf '\x00\x40\x6d\x25\xeb\x53\xbf\x01\x20\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00'
  printf '\x00\x00\x00\x00'
  printf "\\x$(printf %02x ${#2})\\x00\\x00\\x00%s" "$2"
  printf "\\x$(printf %02x ${#3})\\x00\\x00\\x00%s" "$3"
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
}
{ printf '\x00'; item 1 a a; item 1 a/b b; item 0 a/b/c.txt c.txt; } > "$PAYLOADS/filelist"
{ printf '\x01'; item 6 Inbox Inbox; item 0 'Inbox\Re' Re; } > "$PAYLOADS/maillist"
printf '\x02\x01\x00\x00\x00\x01\x00\x00\x00r\x06\x00\x00\x00folder\x00\x00\x00\x00\x01\x00\x00\x00\x0e\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00c\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0e\x00\x00\x00' \
  > "$PAYLOADS/folders"
printf '\x03\x07\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00/rp' > "$PAYLOADS/backup"
printf '\x04\x02\x00\x00\x00\xc3\xa9' > "$PAYLOADS/string"
{ printf '\x05'; item 0 x x; } > "$PAYLOADS/item"
{ printf '\x06'; item 1 a a; item 1 a/b b; item 0 a/b/c.txt c.txt; } > "$PAYLOADS/filelistpieces"

"$BUILD/bin/packet_fuzz" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=256 -timeout=10 \
  -artifact_prefix="$BUILD/packet-" "$PACKETS"
"$BUILD/bin/payload_fuzz" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=256 -timeout=10 \
  -artifact_prefix="$BUILD/payload-" "$PAYLOADS"
