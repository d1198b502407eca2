/*
 * Reads the effect's "Blend" parameter at a time and returns 1.0 when it is absent, null or
 * throws.
 */
#include "effect/GlobalBlend.h"

#include <exception>

#include "ofxsImageEffect.h"

double readGlobalBlend(OFX::ImageEffect& effect, double time) {
    try {
        if (!effect.paramExists("Blend")) return 1.0;
        OFX::DoubleParam* blend = effect.fetchDoubleParam("Blend");
        return blend ? blend->getValueAtTime(time) : 1.0;
    } catch (...) {
        return 1.0;
    }
}
