#pragma once
// EffectAccess over an OFX::ImageEffect: parameters through the host's
// parameter suite (handles fetched by name on first use and kept; a failed
// fetch is tried again next time), the "Source" clip's region of definition,
// and edit blocks. Every host failure becomes a false result.

#include <map>
#include <string>

#include "overlays/EffectAccess.h"

namespace OFX {

class ImageEffect;

class EffectParamAccess : public EffectAccess {
  public:
    explicit EffectParamAccess(ImageEffect* effect) : effect(effect) {}

    bool hasDouble(const std::string& name) override;
    bool hasDouble2D(const std::string& name) override;
    bool readDouble(const std::string& name, double time, double& value) override;
    bool readDouble2D(const std::string& name, double time, double& x, double& y) override;
    bool readChoice(const std::string& name, double time, int& value) override;
    bool readInt(const std::string& name, double time, int& value) override;
    bool readBool(const std::string& name, double time, bool& value) override;
    bool writeDouble(const std::string& name, double value) override;
    bool writeDouble2D(const std::string& name, double x, double y) override;
    bool writeDoubleAtTime(const std::string& name, double time, double value) override;
    bool beginEditBlock(const std::string& name) override;
    bool endEditBlock() override;
    bool sourceSize(double time, double& width, double& height) override;

  protected:
    ImageEffect* getEffect() const { return effect; }

  private:
    ImageEffect* effect;
};

}  // namespace OFX
