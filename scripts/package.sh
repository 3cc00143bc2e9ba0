#!/usr/bin/env bash
# Builds the Debian package: the programs, the libraries they load and what they read at run
# time, without sanitizers and without the tests, installed under /usr by CPack (cmake/Install.cmake,
# cmake/Package.cmake). Installs the Debian packages the build needs first. The build talks on
# standard error; standard output gets the package's path alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

build=${DUVA_PACKAGE_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${DUVA_PACKAGE_BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$(nproc)" --target duva_deliverables >&2
rm -f "$build"/duvanel_*.deb
(cd "$build" && cpack -G DEB) >&2

deb=$(ls "$build"/duvanel_*.deb)
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
