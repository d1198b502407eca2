// The effect's side of audio reactivity: the render's audio step and the
// host access it runs with.

#include "effect/EffectAudioHost.h"
#include "effect/GenericEffect.h"
#include "effect/RenderFrame.h"

void GenericEffect::applyAudioReactivity(RenderFrame& frame) {
    if (!audioReactivity.active()) return;
    EffectAudioHost host(*this);
    audioReactivity.applyToRender(frame.paramValues, frame.args.time, host, vizSelectedRoute, visualizerData);
}
