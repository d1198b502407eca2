#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite with
# g++, then under the sanitizers with g++ and clang, and the fuzz smoke runs
# (scripts/check.sh). When nvcc is present, also compiles and links the
# real-CUDA variant (it cannot run without a GPU, but it must build), which
# compiles every effect's kernels with nvcc, the test effects' too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/format.sh --check

jobs=$(nproc)
# The test build configures itself (tests on, whatever an earlier demo build
# chose) and keeps the generator a build folder was first made with; ctest
# fails when it finds no test.
generator() { [ -f "$1/CMakeCache.txt" ] || echo "-GNinja"; }
cmake -S . -B build $(generator build) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFXFW_BUILD_TESTS=ON -DOFXFW_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

# The sanitizer builds (g++ and clang with ASan+UBSan, the whole suite; the
# clang one also proves clang builds it with warnings on), TSan on the
# concurrency tests, and the fuzz smoke runs.
JOBS=$jobs bash scripts/check.sh

nvcc_bin=$(command -v nvcc || true)
[ -n "$nvcc_bin" ] || { [ -x /usr/local/cuda/bin/nvcc ] && nvcc_bin=/usr/local/cuda/bin/nvcc; } || true
if [ -n "$nvcc_bin" ]; then
  echo "== real-CUDA variant (compile and link only; every effect's kernels) with $nvcc_bin"
  cmake -S . -B build-cuda -G Ninja -DOFXFW_REAL_CUDA=ON -DCMAKE_CUDA_COMPILER="$nvcc_bin" \
        -DOFXFW_BUILD_TESTS=OFF -DOFXFW_BUILD_BENCH=OFF >/dev/null
  cmake --build build-cuda -j "$jobs"
fi
