#!/usr/bin/env bash
# Sets up the machine, builds the diagnostic bundle, and renders every
# diagnostic mode of a generated test chart through the headless host into
# PNG previews plus one contact sheet (out/demo/contact_sheet.png), and one
# picture of every overlay type drawn over the chart (out/demo/overlays.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Keeps the generator the build folder was first made with.
generator=-GNinja
[ -f build/CMakeCache.txt ] && generator=
cmake -S . -B build $generator -DCMAKE_BUILD_TYPE=Release -DOFXFW_BUILD_TESTS=OFF -DOFXFW_BUILD_BENCH=OFF \
      -DOFXFW_BUILD_DEMO_EFFECTS=ON >/dev/null
cmake --build build -j "$(nproc)"

host=build/host/ofxhost
bundle=build/bundles/alpha_diagnostic_v0_3.ofx.bundle
out=out/demo
mkdir -p "$out"

"$host" list "$bundle"

modes=("Probe Input 1 RGB" "Probe Input 2 RGB" "Inject Constant" "Probe Input 1 Alpha"
       "Probe Input 2 Alpha" "Probe Input 2 Luminance" "Split Routing Demo")
inputs=(--input Source=chart --input Matte=gradient --input Aux2=checker)
size=480x270

"$host" render "$bundle" --output "$out/input_source.png" --size $size "${inputs[@]}" \
        --param mode=0 --param Blend=0 >/dev/null
sheet=("$out/input_source.png")
labels="Source (chart)"
for m in "${!modes[@]}"; do
  file="$out/mode_${m}.png"
  "$host" render "$bundle" --output "$file" --size $size "${inputs[@]}" --param mode="$m" >/dev/null
  sheet+=("$file")
  labels+=",${m}: ${modes[$m]}"
done

"$host" montage "$out/contact_sheet.png" "${sheet[@]}" --columns 4 --labels "$labels"
# The handles of every overlay type, where a viewer would draw them.
"$host" render build/bundles/overlay_types.ofx.bundle --output "$out/overlays_frame.png" \
        --overlay "$out/overlays.png" --size $size --input Source=chart >/dev/null

echo "Rendered ${#modes[@]} modes into $out/; contact sheet: $out/contact_sheet.png; overlays: $out/overlays.png"
