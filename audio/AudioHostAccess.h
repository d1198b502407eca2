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

// Everything the instance's audio part does with the host: the reads above,
// texts, value writes, the options of a choice, and the clock. The effect
// implements it over its parameter handles. Every call returns false when
// the parameter does not exist or the host refused; none throws.
class AudioHostControls : public AudioParameterReader {
  public:
    virtual bool readText(const std::string& name, std::string& value) const = 0;
    virtual bool writeText(const std::string& name, const std::string& value) = 0;
    // A boolean (0/1), integer or choice (index) parameter.
    virtual bool writeValue(const std::string& name, double value) = 0;
    // Replaces a choice's options and selects one of them.
    virtual bool setChoiceOptions(const std::string& name, const std::vector<std::string>& options, int selected) = 0;
    // How many options a choice has now; false when it does not exist or the
    // host cannot say.
    virtual bool readOptionCount(const std::string& /*name*/, int& /*count*/) const { return false; }
    virtual AudioClock clock() const = 0;
};
