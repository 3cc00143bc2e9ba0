#!/usr/bin/env bash
# Installs what is missing, builds the product and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${DUVA_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

client="$build/bin/DuvaUtil"
if [ -x "$client" ]; then
  exec "$client" "$@"
fi
echo "Built into $build/bin. The client window (DuvaUtil) is not built yet, so there is nothing to start."
echo "Programs and libraries built:"
for f in BrvSyncScheduler Sweepro duvamsg libDorvik.so libMevro.so libDuvaMsgStore.so libDuvaCommon.so; do
  [ -e "$build/bin/$f" ] && echo "  $build/bin/$f"
done
exit 0
