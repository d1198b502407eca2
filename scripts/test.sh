#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite with
# g++, then under the sanitizers with g++ and clang, and the fuzz smoke runs
# (scripts/check.sh). When nvcc is present, also compiles and links the
# real-CUDA variant (it cannot run without a GPU, but it must build), which
# compiles every effect's kernels with nvcc, the test effects' too, and
# reports their resources (scripts/kernel_report.sh: fails on a spill).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/format.sh --check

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
cmake -S . -B build $(generator build) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFXFW_BUILD_TESTS=ON -DOFXFW_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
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
  cuda_launcher=()
  ((${#launcher[@]})) && cuda_launcher=("${launcher[@]}" -DCMAKE_CUDA_COMPILER_LAUNCHER=ccache)
  cmake -S . -B build-cuda -G Ninja -DOFXFW_REAL_CUDA=ON -DCMAKE_CUDA_COMPILER="$nvcc_bin" \
        -DOFXFW_BUILD_TESTS=OFF -DOFXFW_BUILD_BENCH=OFF "${cuda_launcher[@]}" >/dev/null
  cmake --build build-cuda -j "$jobs"
  # Registers, spills and stack frames of every kernel on sm_75, sm_86 and
  # sm_90; a kernel that spills fails the run.
  bash scripts/kernel_report.sh build-cuda
fi
