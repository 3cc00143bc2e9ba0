# shellcheck shell=bash
# Sourced by the fuzz scripts (tools/fuzz-*.sh): ROOT, the fuzz build folder BUILD (BUILD_DIR
# overrides it), and fuzz_build. Needs clang (apt-get install clang libclang-rt-14-dev).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build-fuzz}"
command -v clang++ >/dev/null || { echo "clang++ is missing: apt-get install clang libclang-rt-14-dev" >&2; exit 2; }

# Configures the fuzz build (clang, libFuzzer, the address and undefined-behaviour sanitizers)
# and builds the targets named, with DUVA_FUZZ_JOBS jobs (3 unless set); the compiler's output
# is shown only when the build fails. DUVA_FUZZ_QUICK=1 builds without optimisation (half the
# build's time; CI runs the seeds and a few seconds, where the build is the cost), else the
# targets are optimised for long runs.
fuzz_build() {
  local type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if [ "${DUVA_FUZZ_QUICK:-0}" = 1 ]; then
    type=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O0 -gline-tables-only"
      "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -gline-tables-only")
  fi
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja "${type[@]}" \
    -DDUVA_FUZZ=ON -DDUVA_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
  if ! cmake --build "$BUILD" --target "$@" -j "${DUVA_FUZZ_JOBS:-3}" >"$BUILD/fuzz-build.log" 2>&1; then
    cat "$BUILD/fuzz-build.log" >&2
    return 1
  fi
}
