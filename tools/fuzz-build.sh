# shellcheck shell=bash
# Sourced by the fuzz scripts (tools/fuzz-*.sh): ROOT, the fuzz build folder BUILD (BUILD_DIR
# overrides it), and fuzz_build. Needs clang (apt-get install clang).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build-fuzz}"
command -v clang++ >/dev/null || { echo "clang++ is missing: apt-get install clang" >&2; exit 2; }

# Configures the fuzz build (clang, libFuzzer, the address and undefined-behaviour sanitizers)
# and builds the targets named.
fuzz_build() {
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDUVA_FUZZ=ON -DDUVA_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
  cmake --build "$BUILD" --target "$@" -j3 >/dev/null
}
