#pragma once
// The audio part's view of the host, over an effect instance's parameters
// and time line. Parameters are looked up by name on every call (the support
// layer keeps the handles), so a control the host does not know reads as
// missing. Nothing here throws.

#include <string>
#include <vector>

#include "audio/AudioHostAccess.h"
#include "ofxsImageEffect.h"

class EffectAudioHost : public AudioHostControls {
  public:
    explicit EffectAudioHost(OFX::ImageEffect& effect) : effect(effect) {}

    bool readValue(const std::string& name, double& value) const override;
    bool readValueAtTime(const std::string& name, double time, double& value) const override;
    bool readKeyTimes(const std::string& name, std::vector<double>& times) const override;
    bool readText(const std::string& name, std::string& value) const override;
    bool writeText(const std::string& name, const std::string& value) override;
    bool writeValue(const std::string& name, double value) override;
    bool setChoiceOptions(const std::string& name, const std::vector<std::string>& options, int selected) override;
    bool readOptionCount(const std::string& name, int& count) const override;
    AudioClock clock() const override;

  private:
    OFX::Param* find(const std::string& name) const;

    OFX::ImageEffect& effect;
};
