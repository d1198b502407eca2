#!/usr/bin/env bash
# The slower checks: the sanitizer builds, the fuzz smoke runs and the
# real-CUDA variant. CI (.ci/run) runs every step after the test command
# (scripts/test.sh); run it alone for the part you need:
#
#   bash scripts/check.sh                 # every step below
#   bash scripts/check.sh fuzz tsan       # only these steps
#
#   asan        g++, AddressSanitizer + UndefinedBehaviorSanitizer, whole suite
#   clang-asan  clang, the same (also proves clang builds clean with warnings)
#   tsan        g++, ThreadSanitizer, the concurrency tests only (with the
#               analysis tool's worker and session tests)
#   fuzz        clang, libFuzzer: each target for FUZZ_SECONDS (default 25)
#               from the project's seed files, then over its regressions
#               (FUZZ_TARGETS names a subset, e.g. "fuzz_image")
#   cuda        nvcc: the real-CUDA variant, compiled and linked (it cannot
#               run without a GPU, but it must build), every effect's
#               kernels, the test effects' too, and their resources
#               reported (scripts/kernel_report.sh: fails on a spill);
#               skipped, saying so, when nvcc is not installed
#
# Each step builds in its own folder (build-asan, build-clang-asan,
# build-tsan, build-fuzz, build-cuda). JOBS sets the parallelism (default:
# all cores). Each step's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-25}
steps=("$@")
((${#steps[@]})) || steps=(asan clang-asan tsan fuzz cuda)

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFXFW_BUILD_BENCH=OFF "${launcher[@]}")

# Stop at the first report, with a stack; leaks count as failures.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

# The tests that run threads against each other, and those of the analysis
# tool's worker thread and the session that talks to it.
concurrency_targets=(plugin_core_tests effect_unit_tests cuda_runtime_tests render_frame_tests audio_tests)
concurrency_tests='Concurrent|ThreadsMayLog|TwoThreads|HostThreadsLaunch|EveryThreadRunsOnce|PerThread|^ToolRuns\.|^AudioReactivityTest\.'

read -r -a fuzz_targets <<<"${FUZZ_TARGETS:-fuzz_definition fuzz_script fuzz_image fuzz_preset fuzz_analysis fuzz_container}"
# Seeds: the project's own definitions, scripts, images, presets, analyses
# and sidecar containers.
fuzz_seeds() {
  case "$1" in
    fuzz_definition) find effects tests/effects -name '*.xml' ;;
    fuzz_script) find fuzz/corpus/script -type f ;;
    fuzz_image) find fuzz/corpus/image tests/host/hostile tests/effects -type f \( -name '*.png' -o -name '*.exr' \) ;;
    fuzz_preset) find fuzz/corpus/preset -type f ;;
    fuzz_analysis) find fuzz/corpus/analysis -type f ;;
    fuzz_container) find fuzz/corpus/container fuzz/corpus/analysis -type f ;;
  esac
}

# Installs what the steps need when it is missing (quick when present).
stage setup bash scripts/setup.sh

for step in "${steps[@]}"; do
  stage_begin "$step"
  case "$step" in
    asan)
      echo "== g++ AddressSanitizer + UndefinedBehaviorSanitizer"
      cmake -S . -B build-asan "${common[@]}" -DOFXFW_SANITIZE=address,undefined,float-cast-overflow >/dev/null
      cmake --build build-asan -j "$jobs"
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
      ;;
    clang-asan)
      echo "== clang AddressSanitizer + UndefinedBehaviorSanitizer"
      CC=clang CXX=clang++ cmake -S . -B build-clang-asan "${common[@]}" -DOFXFW_SANITIZE=address,undefined >/dev/null
      cmake --build build-clang-asan -j "$jobs"
      ctest --test-dir build-clang-asan --output-on-failure -j "$jobs"
      ;;
    tsan)
      echo "== g++ ThreadSanitizer (concurrency tests)"
      cmake -S . -B build-tsan "${common[@]}" -DOFXFW_SANITIZE=thread >/dev/null
      cmake --build build-tsan -j "$jobs" --target "${concurrency_targets[@]}"
      ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "$concurrency_tests"
      ;;
    fuzz)
      echo "== libFuzzer smoke runs (${fuzz_seconds} s per target)"
      CC=clang CXX=clang++ cmake -S . -B build-fuzz "${common[@]}" -DOFXFW_BUILD_TESTS=OFF -DOFXFW_FUZZ=ON \
        -DOFXFW_SANITIZE=address,undefined >/dev/null
      cmake --build build-fuzz -j "$jobs" --target fuzz_targets
      # libFuzzer links the C++ library ahead of the shared ASan runtime, which
      # must come first: it is preloaded.
      asan_runtime=$(clang -print-file-name=libclang_rt.asan-x86_64.so)
      # tinyexr's own leaks on malformed files (third-party code; see the file).
      export LSAN_OPTIONS="suppressions=$PWD/tests/effect/lsan.supp"
      for target in "${fuzz_targets[@]}"; do
        work=$(mktemp -d)
        mkdir -p "$work/corpus" "$work/seeds"
        while IFS= read -r seed; do cp "$seed" "$work/seeds/$(echo "$seed" | tr / _)"; done < <(fuzz_seeds "$target")
        # New inputs go to the scratch corpus; the seeds are read only.
        (cd "$work" && LD_PRELOAD="$asan_runtime" "$OLDPWD/build-fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 \
          -rss_limit_mb=2048 -print_final_stats=1 corpus seeds 2>"$work/log" ) || {
          tail -60 "$work/log"
          echo "fuzz: $target failed; the input is in $work (make it a regression file)"
          exit 1
        }
        grep -E 'stat::number_of_executed_units' "$work/log" | sed "s/^/$target: /"
        regressions="fuzz/regressions/${target#fuzz_}"
        if [ -d "$regressions" ]; then
          LD_PRELOAD="$asan_runtime" "build-fuzz/fuzz/$target" "$regressions"/* 2>"$work/log" || { tail -60 "$work/log"; exit 1; }
        fi
        rm -rf "$work"
      done
      ;;
    cuda)
      nvcc_bin=$(command -v nvcc || true)
      [ -n "$nvcc_bin" ] || { [ -x /usr/local/cuda/bin/nvcc ] && nvcc_bin=/usr/local/cuda/bin/nvcc; } || true
      if [ -z "$nvcc_bin" ]; then
        echo "== real-CUDA variant: skipped, nvcc is not installed"
      else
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
      ;;
    *)
      echo "check.sh: unknown step '$step' (asan, clang-asan, tsan, fuzz, cuda)" >&2
      exit 2
      ;;
  esac
  stage_end
done
