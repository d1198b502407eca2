#!/usr/bin/env bash
# Runs the tutorial's steps in order in WORK_DIR (which holds the extracted
# effect folder and a "build" link to the build tree); a step with an
# expected output must print exactly that.
set -euo pipefail
cd "$1"
status=0
for step in steps/*.sh; do
  expected=${step%.sh}.expected
  echo "== $(cat "$step")"
  if ! actual=$(bash -euo pipefail "$step" 2>&1); then
    echo "$actual"
    echo "FAILED: step $step"
    exit 1
  fi
  echo "$actual"
  if [ -f "$expected" ] && [ "$actual" != "$(cat "$expected")" ]; then
    echo "FAILED: step $step printed something else than the tutorial shows:"
    cat "$expected"
    status=1
  fi
done
exit $status
