#!/usr/bin/env bash
# Fails when a framework folder includes from a folder above it (which is how
# include cycles between folders start). The layers, bottom first; a folder
# may include from its own layer's folder and from any layer below:
#
#   0  platform                      OpenFX headers and support, CPU CUDA runtime
#   1  core                          logger, parameter values
#   2  definition                    the definition model and its reader
#   3  audio presets overlays        the subsystems (no edges between them)
#   4  plugin gpu                    describe side and factory; GPU execution
#   5  effect                        the instance and its render path
#   6  effects                       the effects this project ships
#
# host/, tools/, tests/, bench/ and fuzz/ sit outside the stack.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=([platform]=0 [core]=1 [definition]=2 [audio]=3 [presets]=3 [overlays]=3
                 [plugin]=4 [gpu]=4 [effect]=5 [effects]=6)
bad=0
for folder in "${!rank[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1/' <<<"$text")
    [ -n "${rank[$target]+x}" ] || continue
    [ "$target" = "$folder" ] && continue
    if ((rank[$target] >= rank[$folder])); then
      echo "$file:$line: $folder (layer ${rank[$folder]}) includes from $target (layer ${rank[$target]}): $text"
      bad=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$folder" \
             --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cu' --include='*.cuh' --include='*.c' || true)
done
((bad == 0)) && echo "folder layers: no include goes up or sideways"
exit $bad
