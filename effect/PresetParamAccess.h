#pragma once
// PresetAccess over an effect instance: parameters through the instance's
// parameter-handle cache (filled on first use), options and visibility
// through the host's choice parameters, messages through the host's message
// suite. The instance lock is taken only to look a handle up, never while
// the host is called.

#include "presets/PresetAccess.h"

class GenericEffect;
namespace OFX {
class Param;
}

class PresetParamAccess : public PresetAccess {
  public:
    explicit PresetParamAccess(GenericEffect& effect) : effect(effect) {}

    std::vector<ControlInfo> listControls() override;
    bool readValue(const std::string& name, ParameterValue& value) override;
    bool writeValue(const std::string& name, const ParameterValue& value, std::string& error) override;
    bool readRange(const std::string& name, NumericRange& range) override;
    bool readOptions(const std::string& name, std::vector<std::string>& options) override;
    bool writeOptions(const std::string& name, const std::vector<std::string>& options, std::string& error) override;
    bool setHidden(const std::string& name, bool hidden) override;
    void showMessage(PresetMessageKind kind, const std::string& text) override;
    // The Stem choices follow the analysis in use (the placeholders without
    // one), whatever Stem indices the preset carried.
    void valuesApplied() override;

  private:
    OFX::Param* find(const std::string& name);

    GenericEffect& effect;
};
