#!/usr/bin/env bash
# The test command: sets up the machine, builds everything once with g++ and
# runs the whole test suite. The slower checks (sanitizers, fuzzing, the
# real-CUDA variant) are scripts/check.sh; CI (.ci/run) runs both.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

stage setup bash scripts/setup.sh
stage format bash scripts/format.sh --check

jobs=$(nproc)
# Compiler cache: paths inside this checkout are hashed relative to it, so a
# clone anywhere else reuses what an earlier build compiled.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The test build configures itself (tests on, whatever an earlier demo build
# chose) and keeps the generator a build folder was first made with; ctest
# fails when it finds no test.
generator() { [ -f "$1/CMakeCache.txt" ] || echo "-GNinja"; }
stage configure cmake -S . -B build $(generator build) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFXFW_BUILD_TESTS=ON \
  -DOFXFW_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
stage build cmake --build build -j "$jobs"
stage ctest ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
