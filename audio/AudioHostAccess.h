#pragma once
// What the audio parts need from the host, as small interfaces the effect
// implements over its parameter handles: parameter reads by name and the
// clock. Keeping them this narrow lets the engine and the monitor run, and
// be tested, without an OpenFX host.

#include <string>
#include <vector>

class AudioParameterReader {
  public:
    virtual ~AudioParameterReader() = default;
    // The current value of a numeric, boolean (0/1) or choice (index)
    // parameter, or false when the parameter does not exist. May throw when
    // the host fails; callers catch.
    virtual bool readValue(const std::string& name, double& value) const = 0;
    // The same at a time on the timeline, in frames.
    virtual bool readValueAtTime(const std::string& name, double time, double& value) const = 0;
    // The keyframe times of a parameter, in frames, or false when it does not exist.
    virtual bool readKeyTimes(const std::string& name, std::vector<double>& times) const = 0;
};

// The timeline: its first frame and the effect's frame rate, as the host
// gives them (the engine replaces an unusable rate by its fallback).
struct AudioClock {
    double timelineStart = 0.0;
    double frameRate = 30.0;
};
