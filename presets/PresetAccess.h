#pragma once
// What the preset controls read and write of their effect instance: the
// parameters by name, the options of the two preset dropdowns and messages
// to the user. The effect implements it over its parameter handles; tests
// use a plain store.
//
// No operation throws. A read that fails returns false and leaves its
// output alone; a write that fails returns false with the reason in error.
// Implementations hold no lock of theirs while they call into the host, so a
// host that reports a write back at once (inside the write) may re-enter.

#include <string>
#include <vector>

#include "core/ParameterValue.h"

// The kind of a host parameter, as far as presets care.
enum class ControlKind { Double, Int, Choice, Bool, String, Double2D, Double3D, RGB, RGBA, PushButton, Other };

struct ControlInfo {
    std::string name;
    ControlKind kind = ControlKind::Other;
};

// The declared minimum and maximum of a scalar number parameter.
struct NumericRange {
    double min = 0.0;
    double max = 0.0;
};

enum class PresetMessageKind { Warning, Error };

class PresetAccess {
  public:
    virtual ~PresetAccess() = default;

    // Every parameter the instance can reach by name, in name order.
    virtual std::vector<ControlInfo> listControls() = 0;

    // The current value by the parameter's kind: double, int (integer and
    // choice index), bool, string, vec2, vec3 (3-D and RGB) or vec4 (RGBA).
    virtual bool readValue(const std::string& name, ParameterValue& value) = 0;
    // Sets the current value, converting value to the parameter's kind.
    virtual bool writeValue(const std::string& name, const ParameterValue& value, std::string& error) = 0;

    // The minimum and maximum of a double or integer parameter; false when
    // the parameter has none (or is of another kind).
    virtual bool readRange(const std::string& name, NumericRange& range) {
        (void)name;
        (void)range;
        return false;
    }

    // The options of a choice parameter.
    virtual bool readOptions(const std::string& name, std::vector<std::string>& options) = 0;
    virtual bool writeOptions(const std::string& name, const std::vector<std::string>& options, std::string& error) = 0;
    virtual bool setHidden(const std::string& name, bool hidden) = 0;

    // Tells the user (the host's message box); the text is shown as it is.
    virtual void showMessage(PresetMessageKind kind, const std::string& text) = 0;

    // Told once a preset's values (or the defaults) have been written, for
    // controls that depend on them; does nothing unless overridden.
    virtual void valuesApplied() {}
};
