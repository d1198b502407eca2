#!/usr/bin/env bash
# Sets up the machine, builds the diagnostic bundle, and renders every
# diagnostic mode of a generated test chart through the headless host into
# PNG previews plus one contact sheet (out/demo/contact_sheet.png), one
# picture of every overlay type drawn over the chart (out/demo/overlays.png),
# then a short audio-reactive sequence driven by a generated click track
# (out/demo/audio/audio_sheet.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Keeps the generator the build folder was first made with.
generator=-GNinja
[ -f build/CMakeCache.txt ] && generator=
cmake -S . -B build $generator -DCMAKE_BUILD_TYPE=Release -DOFXFW_BUILD_TESTS=OFF -DOFXFW_BUILD_BENCH=OFF >/dev/null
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
echo "Rendered ${#modes[@]} modes into $out/; contact sheet: $out/contact_sheet.png"

# The handles of every overlay type, where a viewer would draw them.
"$host" render build/bundles/overlay_types.ofx.bundle --output "$out/overlays_frame.png" \
        --overlay "$out/overlays.png" --size $size --input Source=chart >/dev/null
echo "Drew every overlay type over the chart: $out/overlays.png"

# Audio reactivity: a generated click track, analysed by the project's tool,
# drives the audio_live test effect (its three parameters become the red,
# green and blue of every pixel) with the audio monitor over it.
analyzer=build/tools/audio_analyzer/audio_analyzer
if [ -x "$analyzer" ]; then
  audio=$out/audio
  home=$audio/home  # where the effect looks for the tool; the user's own HOME is left alone
  mkdir -p "$home/.config/corvanestudio/tools"
  ln -sf "$PWD/$analyzer" "$home/.config/corvanestudio/tools/corvane_audio"
  python3 - "$audio/clicks.wav" <<'PY'
import math, struct, sys, wave
rate, seconds = 22050, 4
samples = [0] * (rate * seconds)
for click in range(rate // 4, len(samples), rate // 2):  # 120 bpm from 0.25 s
    for i in range(600):
        samples[click + i] = int(20000 * math.sin(2 * math.pi * 1500 * i / rate) * (1 - i / 600))
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(struct.pack("<%dh" % len(samples), *samples))
PY
  "$analyzer" --input "$audio/clicks.wav" >/dev/null
  frames=(54 57 60 66 69 72)
  renders=""
  for f in "${frames[@]}"; do
    renders+=", {\"action\": \"render\", \"time\": $f, \"output\": \"$PWD/$audio/frame_$f.png\"}"
  done
  cat > "$audio/script.json" <<JSON
{"size": [480, 270], "inputs": {"Source": "solid:0,0,0,1"}, "actions": [
  {"action": "create"},
  {"action": "setParam", "name": "audio_file", "value": "$PWD/$audio/clicks.wav"},
  {"action": "setParam", "name": "audio_source_1", "value": 12},
  {"action": "setParam", "name": "audio_source_2", "value": 2},
  {"action": "setParam", "name": "audio_operator_2", "value": 2},
  {"action": "setParam", "name": "audio_amplitude_2", "value": 3},
  {"action": "setParam", "name": "audio_source_3", "value": 1},
  {"action": "setParam", "name": "audio_operator_3", "value": 2},
  {"action": "setParam", "name": "audio_show_monitor", "value": true},
  {"action": "setParam", "name": "audio_show_dimmed_effect", "value": true}
  $renders, {"action": "destroy"}]}
JSON
  HOME="$PWD/$home" "$host" run build/bundles/audio_live.ofx.bundle "$audio/script.json" >/dev/null
  files=()
  labels=""
  for f in "${frames[@]}"; do
    files+=("$audio/frame_$f.png")
    labels+="${labels:+,}frame $f"
  done
  "$host" montage "$audio/audio_sheet.png" "${files[@]}" --columns 3 --labels "$labels"
  echo "Rendered ${#frames[@]} audio-reactive frames into $audio/; sheet: $audio/audio_sheet.png"
else
  echo "audio_analyzer was not built (libsndfile or aubio missing): audio demo skipped"
fi
