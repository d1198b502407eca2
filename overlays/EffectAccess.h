#pragma once
// What an overlay reads and writes of its effect: parameters by name, the
// source image's size and edit blocks. The effect-backed implementation goes
// through the host's suites (EffectParamAccess.h); tests use a plain store.
//
// Every operation reports failure by its result and never throws: a read that
// fails leaves its outputs untouched, a write that fails returns false.

#include <string>

#include "ofxCore.h"

namespace OFX {

class EffectAccess {
  public:
    virtual ~EffectAccess() = default;

    // Existence of a parameter of that kind (fetched on first use; a failed
    // fetch is tried again at the next call).
    virtual bool hasDouble(const std::string& name) = 0;
    virtual bool hasDouble2D(const std::string& name) = 0;

    virtual bool readDouble(const std::string& name, double time, double& value) = 0;
    virtual bool readDouble2D(const std::string& name, double time, double& x, double& y) = 0;
    virtual bool readChoice(const std::string& name, double time, int& value) = 0;
    virtual bool readInt(const std::string& name, double time, int& value) = 0;
    virtual bool readBool(const std::string& name, double time, bool& value) = 0;

    // Writes without a time (the host decides: current value or keyframe).
    virtual bool writeDouble(const std::string& name, double value) = 0;
    virtual bool writeDouble2D(const std::string& name, double x, double y) = 0;
    // A keyframe at time.
    virtual bool writeDoubleAtTime(const std::string& name, double time, double value) = 0;

    virtual bool beginEditBlock(const std::string& name) = 0;
    virtual bool endEditBlock() = 0;

    // Width and height of the "Source" clip's region of definition at time;
    // false when the clip is missing, not connected or cannot be asked.
    virtual bool sourceSize(double time, double& width, double& height) = 0;

    // The audio monitor's share of the viewer; an effect without one keeps
    // these defaults.
    virtual bool monitorShown() { return false; }
    virtual bool handleMonitorClick(const OfxPointD& /*penPosition*/, double /*time*/) { return false; }
    virtual void recordTapLivePress(int /*tapIndex*/, double /*time*/) {}
};

}  // namespace OFX
