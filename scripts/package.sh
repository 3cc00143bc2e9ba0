#!/usr/bin/env bash
# Builds the Debian package: the programs, the libraries they load and what they read at run
# time, without sanitizers and without the tests, installed under /usr by CPack (cmake/Install.cmake,
# cmake/Package.cmake). Installs the Debian packages the build needs first. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${DUVA_PACKAGE_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${DUVA_PACKAGE_BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$(nproc)" --target duva_deliverables
(cd "$build" && cpack -G DEB >/dev/null)

deb=$(ls -t "$build"/duvanel_*.deb | head -n 1)
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
