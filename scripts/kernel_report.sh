#!/usr/bin/env bash
# Prints the resources of every CUDA kernel as nvcc compiles it, per kernel
# and architecture (registers, spills, stack frame, shared and constant
# memory), and fails when a kernel spills registers. Needs a configured
# real-CUDA build (default build-cuda, as the test command makes it);
# further arguments go to kernel_report.py (--arch, --markdown).
#     bash scripts/kernel_report.sh [BUILD_DIR] [--arch sm_75,sm_86,sm_90] [--markdown]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-cuda
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then dir=$1; shift; fi
[ -f "$dir/CMakeCache.txt" ] || { echo "kernel_report: $dir is not a configured build" >&2; exit 1; }
# The compile commands say how each kernel compiles; the generated headers
# the kernels include must exist.
cmake -S . -B "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
if [ -f "$dir/build.ninja" ]; then
  names=$(ninja -C "$dir" -t targets all | sed -n 's#^\([^:]*/[A-Za-z0-9_]*_names\): phony$#\1#p' | grep -v CMakeFiles || true)
  [ -z "$names" ] || ninja -C "$dir" $names >/dev/null
fi
exec python3 scripts/kernel_report.py --build "$dir" "$@"
