// The effect's side of audio reactivity: the render's audio step and the
// host access it runs with.

#include "effect/EffectAudioHost.h"
#include "effect/GenericEffect.h"
#include "effect/RenderFrame.h"

void GenericEffect::applyAudioReactivity(RenderFrame& frame) {
    if (!audioReactivity.active()) return;
    EffectAudioHost host(*this);
    // Stem choices a host emptied are refilled at the next parameter change;
    // hosts that keep their describe-time options are left alone.
    if (!hostCaps.presetPrePop) audioReactivity.checkStemChoices(host);
    audioReactivity.applyToRender(frame.paramValues, frame.args.time, host, vizSelectedRoute.load(), visualizerData);
    // The viewer's clicks read the record from here, never the render's own.
    publishedMonitor.publish(visualizerData);
}
