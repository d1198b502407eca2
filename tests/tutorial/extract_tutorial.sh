#!/usr/bin/env bash
# Extracts the tutorial's files and steps into OUT_DIR:
#   a code block after "<!-- file: PATH -->" becomes OUT_DIR/PATH;
#   a code block after "<!-- step -->" becomes OUT_DIR/steps/N.sh;
#   a code block after "<!-- output -->" is what the step before it prints
#   (OUT_DIR/steps/N.expected).
# Other code blocks are prose.
set -euo pipefail
doc=$1
out=$2
rm -rf "$out/steps" "$out/effects"
mkdir -p "$out/steps"
awk -v out="$out" '
  /^<!-- file: [^ ]+ -->$/ { pending = out "/" $3; next }
  /^<!-- step -->$/        { steps++; pending = sprintf("%s/steps/%02d.sh", out, steps); next }
  /^<!-- output -->$/      { pending = sprintf("%s/steps/%02d.expected", out, steps); next }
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
