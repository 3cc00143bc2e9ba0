#!/usr/bin/env bash
# Builds the Debian package: the programs, the libraries they load and what they read at run
# time, without sanitizers and without the tests, installed under /usr by CPack (cmake/Install.cmake,
# cmake/Package.cmake). Installs the Debian packages the build needs first. The build talks on
# standard error; standard output gets the package's path alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

# An optimised build without debug information: the package strips it anyway, and making it
# costs nearly half the build's time.
build=${DUVA_PACKAGE_BUILD:-build/package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$(nproc)" --target duva_deliverables >&2
rm -f "$build"/duvanel_*.deb
(cd "$build" && cpack -G DEB) >&2

deb=$(ls "$build"/duvanel_*.deb)
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
