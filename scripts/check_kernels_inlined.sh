#!/usr/bin/env bash
# Checks that every kernel launched by name is inlined into the CPU runtime's
# thread loop in the bundles below a folder (optimised builds). A kernel that
# is not inlined is called once per CUDA thread with a copy of all its
# by-value arguments (kilobytes for the framework's kernels): the pixels stay
# right and the render gets several times slower, which no other test sees.
#   bash scripts/check_kernels_inlined.sh build/bundles
set -euo pipefail
dir=${1:?usage: check_kernels_inlined.sh FOLDER}
loops=0
failed=0
while IFS= read -r -d '' binary; do
  report=$(objdump -d --no-show-raw-insn -C "$binary" | awk '
    /^[0-9a-f]+ <.*cuda_cpu::runStaticBlocks<&\(/ {
      kernel = $0
      sub(/.*runStaticBlocks<&\(/, "", kernel)
      sub(/\(.*/, "", kernel)
      inside = 1
      loops++
      next
    }
    /^$/ { inside = 0; next }
    inside && /call/ && (index($0, "<" kernel "(") || index($0, "<" kernel ".")) {
      print "calls " kernel
      inside = 0
    }
    END { print "loops " loops + 0 }')
  loops=$((loops + $(sed -n 's/^loops //p' <<<"$report")))
  while read -r kernel; do
    echo "$binary: the thread loop calls kernel '$kernel' instead of inlining it"
    failed=1
  done < <(sed -n 's/^calls //p' <<<"$report")
done < <(find "$dir" -name '*.ofx' -type f -print0)
if ((loops == 0)); then
  echo "no kernel thread loop found below $dir" >&2
  exit 1
fi
if ((failed)); then exit 1; fi
echo "kernels inlined: $loops thread loops checked"
