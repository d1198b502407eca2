/*
 * Implements EffectAccess over an OFX::ImageEffect: each operation fetches its parameter or clip
 * by name and makes its host calls inside guarded. A null effect gives false before any call.
 * Reads assign their outputs only after the host call has returned, so a read that throws leaves
 * them as they were.
 */
#include "overlays/EffectParamAccess.h"

#include "ofxsImageEffect.h"

namespace OFX {
namespace {

// Runs a host call; any exception becomes false.
template <class F>
bool guarded(F&& call) {
    // Everything is caught, so callers only ever see a bool.
    try {
        return call();
    } catch (...) {
        return false;
    }
}

}  // namespace

bool EffectParamAccess::hasDouble(const std::string& name) {
    // A null handle and a throw from the fetch both end in false.
    return effect && guarded([&] { return effect->fetchDoubleParam(name) != nullptr; });
}

bool EffectParamAccess::hasDouble2D(const std::string& name) {
    return effect && guarded([&] { return effect->fetchDouble2DParam(name) != nullptr; });
}

bool EffectParamAccess::readDouble(const std::string& name, double time, double& value) {
    return effect && guarded([&] {
               value = effect->fetchDoubleParam(name)->getValueAtTime(time);
               return true;
           });
}

bool EffectParamAccess::readDouble2D(const std::string& name, double time, double& x, double& y) {
    return effect && guarded([&] {
               // Locals keep x and y untouched until both values have come back, so a failed read
               // changes neither output.
               double px = 0.0, py = 0.0;
               effect->fetchDouble2DParam(name)->getValueAtTime(time, px, py);
               x = px;
               y = py;
               return true;
           });
}

bool EffectParamAccess::readChoice(const std::string& name, double time, int& value) {
    return effect && guarded([&] {
               value = effect->fetchChoiceParam(name)->getValueAtTime(time);
               return true;
           });
}

bool EffectParamAccess::readInt(const std::string& name, double time, int& value) {
    return effect && guarded([&] {
               value = effect->fetchIntParam(name)->getValueAtTime(time);
               return true;
           });
}

bool EffectParamAccess::readBool(const std::string& name, double time, bool& value) {
    return effect && guarded([&] {
               value = effect->fetchBooleanParam(name)->getValueAtTime(time);
               return true;
           });
}

bool EffectParamAccess::writeDouble(const std::string& name, double value) {
    return effect && guarded([&] {
               effect->fetchDoubleParam(name)->setValue(value);
               return true;
           });
}

bool EffectParamAccess::writeDouble2D(const std::string& name, double x, double y) {
    return effect && guarded([&] {
               effect->fetchDouble2DParam(name)->setValue(x, y);
               return true;
           });
}

bool EffectParamAccess::writeDoubleAtTime(const std::string& name, double time, double value) {
    return effect && guarded([&] {
               effect->fetchDoubleParam(name)->setValueAtTime(time, value);
               return true;
           });
}

bool EffectParamAccess::beginEditBlock(const std::string& name) {
    return effect && guarded([&] {
               effect->beginEditBlock(name);
               return true;
           });
}

bool EffectParamAccess::endEditBlock() {
    return effect && guarded([&] {
               effect->endEditBlock();
               return true;
           });
}

bool EffectParamAccess::sourceSize(double time, double& width, double& height) {
    return effect && guarded([&] {
               // The clip name is fixed; an effect whose input clip is named otherwise gets false.
               Clip* source = effect->fetchClip("Source");
               // A missing or unconnected clip is an ordinary false, not a throw; the caller
               // cannot tell them apart.
               if (source == nullptr || !source->isConnected()) return false;
               const OfxRectD rod = source->getRegionOfDefinition(time);
               // Only the extent is kept, not the origin: a region of definition from (-10, 0) to
               // (1910, 1080) gives 1920 by 1080.
               width = rod.x2 - rod.x1;
               height = rod.y2 - rod.y1;
               return true;
           });
}

}  // namespace OFX
