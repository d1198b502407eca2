#pragma once
// The one plug-in factory of a bundle. It owns the parsed embedded effect
// definition for describe time and is where the host's describe,
// describe-in-context and create-instance actions land. It is created by the
// entry hook on the first factory-list query and lives until the process
// ends.

#include <map>
#include <string>

#include "definition/XMLEffectDefinition.h"
#include "ofxsImageEffect.h"
#include "plugin/HostCapabilities.h"

class GenericEffectFactory : public OFX::PluginFactoryHelper<GenericEffectFactory> {
  public:
    // Parses EMBEDDED_XML and registers the definition under its name.
    // Throws std::runtime_error("Failed to parse embedded XML") when the
    // definition does not parse.
    explicit GenericEffectFactory(const std::string& xmlFilePath);

    void describe(OFX::ImageEffectDescriptor& desc) override;
    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;

    const std::string& getPluginIdentifier() const { return pluginIdentifier; }

    // "com.velkora." + the file name of xmlPath without its directory and its
    // last extension.
    static std::string generatePluginIdentifier(const std::string& xmlPath, const std::string& prefix = "com.velkora.");

    // Contexts, pixel depth, threading and rendering flags.
    void setupBasicProperties(OFX::ImageEffectDescriptor& desc);
    // GPU render support, announced from the platforms the kernels are written for.
    void setupGPUSupport(OFX::ImageEffectDescriptor& desc);
    // "flush_cache" and its hidden counter; placed on page when one is given.
    void createAccumulationCacheControls(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor* page);

    const XMLEffectDefinition& getDefinition() const { return definition; }
    const HostCapabilities& getHostCapabilities() const { return hostCapabilities; }

  private:
    using PageMap = std::map<std::string, OFX::PageParamDescriptor*>;

    void describeInContextSteps(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context);
    void describePagedLayout(OFX::ImageEffectDescriptor& desc, PageMap& pages);
    void describeLegacyLayout(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context, PageMap& pages);
    void warmUpCuda();
    void attachOverlayInteract(OFX::ImageEffectDescriptor& desc);
    // The audio controls of an audio-reactive definition (nothing without
    // slots): the full block when the analysis tool is installed, else the
    // status line and the download button. Added to page when one is given.
    void createAudioReactiveParams(OFX::ImageEffectDescriptor& desc, const XMLEffectDefinition& def, PageMap& pages,
                                   OFX::PageParamDescriptor* page);

    XMLEffectDefinition definition;
    std::string xmlFilePath;
    std::string pluginIdentifier;
    HostCapabilities hostCapabilities;
};
