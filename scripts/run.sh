#!/usr/bin/env bash
# Installs what is missing, builds the product's programs and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${DUVA_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs and the libraries they load, not the tests. The windowed programs join the
# list once their targets exist.
targets=(BrvSyncScheduler Sweepro duvamsg Dorvik Mevro DuvaMsgStore DuvaCommon)
known=$(cmake --build "$build" --target help)
for t in DuvaUtil DVUServer; do
  if grep -q "^$t: " <<<"$known"; then targets+=("$t"); fi
done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

client="$build/bin/DuvaUtil"
if [ -x "$client" ]; then
  exec "$client" "$@"
fi
echo "Built into $build/bin. The client window (DuvaUtil) is not built yet, so there is nothing to start."
echo "Programs and libraries built:"
for f in DVUServer BrvSyncScheduler Sweepro duvamsg libDorvik.so libMevro.so libDuvaMsgStore.so libDuvaCommon.so; do
  [ -e "$build/bin/$f" ] && echo "  $build/bin/$f"
done
exit 0
