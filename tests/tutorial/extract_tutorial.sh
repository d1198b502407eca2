#!/usr/bin/env bash
# Extracts the tutorial's files and steps into OUT_DIR:
#   a code block after "<!-- file: PATH -->" becomes OUT_DIR/PATH;
#   a code block after "<!-- step -->" becomes OUT_DIR/steps/N.sh;
#   a code block after "<!-- output -->" is what the step before it prints
#   (OUT_DIR/steps/N.expected);
#   "<!-- outside file: PATH -->" and "<!-- outside step -->" are the same
#   for the steps run outside the checkout, against the installed framework:
#   OUT_DIR/outside/PATH (PATH relative to the author's home folder) and
#   OUT_DIR/outside/steps/N.sh.
# Other code blocks are prose.
set -euo pipefail
doc=$1
out=$2
rm -rf "$out/steps" "$out/effects" "$out/outside"
mkdir -p "$out/steps" "$out/outside/steps"
awk -v out="$out" '
  /^<!-- file: [^ ]+ -->$/         { pending = out "/" $3; next }
  /^<!-- outside file: [^ ]+ -->$/ { pending = out "/outside/" $4; next }
  /^<!-- step -->$/         { steps++; last = sprintf("%s/steps/%02d", out, steps); pending = last ".sh"; next }
  /^<!-- outside step -->$/ { outside++; last = sprintf("%s/outside/steps/%02d", out, outside); pending = last ".sh"; next }
  /^<!-- output -->$/       { pending = last ".expected"; next }
  /^```/ {
    if (inside) { inside = 0; if (target != "") close(target); target = ""; next }
    inside = 1; target = pending; pending = ""
    if (target != "") {
      dir = target; sub(/\/[^\/]*$/, "", dir)
      system("mkdir -p \"" dir "\"")
      printf "" > target
    }
    next
  }
  inside && target != "" { print >> target }
' "$doc"
