// The describe-in-context action: clips, the definition's parameters in their
// layout, and the framework controls, for one context.

#include <exception>
#include <map>
#include <stdexcept>
#include <string>

#include "plugin/DescribeFailureMessage.h"
#include "plugin/FrameworkControls.h"
#include "plugin/GenericEffectFactory.h"
#include "core/Logger.h"
#include "plugin/ParamDefinitionGuard.h"
#include "plugin/PresetChoicePrefill.h"
#include "plugin/XMLInputManager.h"
#include "plugin/XMLParameterManager.h"

namespace {

OFX::ClipDescriptor& defineFixedClip(OFX::ImageEffectDescriptor& desc, const char* name) {
    OFX::ClipDescriptor* clip = desc.defineClip(name);
    if (clip == nullptr) throw std::runtime_error(std::string("The host refused to define clip '") + name + "'");
    clip->addSupportedComponent(OFX::ePixelComponentRGBA);
    clip->setSupportsTiles(false);
    return *clip;
}

void defineTransitionClips(OFX::ImageEffectDescriptor& desc, std::map<std::string, std::string>& borderModes) {
    Logger& log = Logger::getInstance();
    log.logMessage(LOG_INFO, "Creating TRANSITION clips (SourceFrom, SourceTo)");
    defineFixedClip(desc, kOfxImageEffectTransitionSourceFromClipName);
    defineFixedClip(desc, kOfxImageEffectTransitionSourceToClipName);
    defineFixedClip(desc, kOfxImageEffectOutputClipName);
    borderModes[kOfxImageEffectTransitionSourceFromClipName] = "clamp";
    borderModes[kOfxImageEffectTransitionSourceToClipName] = "clamp";
    log.logMessage(LOG_INFO, "TRANSITION clips created (SourceFrom, SourceTo, Output)");
}

void defineFallbackClips(OFX::ImageEffectDescriptor& desc) {
    Logger& log = Logger::getInstance();
    log.logMessage("XML clips failed, falling back to manual clips");
    defineFixedClip(desc, kOfxImageEffectSimpleSourceClipName);
    defineFixedClip(desc, kOfxImageEffectOutputClipName);
    OFX::ClipDescriptor& mask = defineFixedClip(desc, "mask");
    mask.setOptional(true);
    mask.setIsMask(true);
    log.logMessage("Fallback manual clips created");
}

}  // namespace

// Runs the describe steps so that any failure is logged, flushed, reported to the host through
// tellHostDescribeFailed and then rethrown with a bare throw. The caller therefore still receives
// the original exception object and its type, not a wrapped one.
void GenericEffectFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) {
    Logger& log = Logger::getInstance();
    try {
        describeInContextSteps(desc, context);
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "✗ GenericEffectFactory::describeInContext failed: %s", e.what());
        // Flushing here writes the error line out before control passes to the host report and the
        // rethrow.
        log.flush();
        tellHostDescribeFailed(desc, e.what());
        throw;
    } catch (...) {
        log.logMessage(LOG_ERROR, "✗ GenericEffectFactory::describeInContext failed: unknown exception");
        log.flush();
        tellHostDescribeFailed(desc, "unknown exception");
        throw;
    }
}

// Clips are declared before any parameter. clipBorderModes collects per-clip border modes from the
// clip step. pages starts empty and gains an entry for each page descriptor the chosen layout
// creates, keyed by page name.
void GenericEffectFactory::describeInContextSteps(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) {
    Logger& log = Logger::getInstance();
    log.logMessage("GenericEffectFactory::describeInContext called, context=%d", static_cast<int>(context));
    std::map<std::string, std::string> clipBorderModes;
    PageMap pages;

    // In the transition context the clip set is fixed and the definition's inputs are not
    // consulted. Only the host-driven Transition parameter is added on top of the definition's
    // parameters.
    if (context == OFX::eContextTransition) {
        defineTransitionClips(desc, clipBorderModes);
        FrameworkControls::defineTransitionParam(desc);
        log.logMessage(LOG_INFO, "TRANSITION parameter defined (Transition)");
    } else {
        XMLInputManager inputManager;
        int clipsDeclared = 0;
        // createInputs reports success or failure, and through clipsDeclared it reports how many
        // clips it declared before stopping. This gives three outcomes: success, failure with 0
        // declared, or failure after some were declared, for example 2, which throws.
        if (inputManager.createInputs(definition, desc, clipBorderModes, clipsDeclared)) {
            log.logMessage(LOG_INFO, "XML clips created successfully!");
        } else if (clipsDeclared == 0) {
            // The fallback is taken only when nothing was declared, so its source, output and
            // "mask" clips are the only clips the descriptor ends up with.
            defineFallbackClips(desc);
        } else {
            // Falling back now would declare a second, clashing clip set.
            throw std::runtime_error("Failed to declare the effect's clips");
        }
    }

    // Pages are used only when the host supports them. For such a host, a definition without pages
    // gets default pages synthesized first, and the check below reads hasUIPages again after that.
    const bool hostHasPages = hostCapabilities.supportsPages;
    if (hostHasPages && !definition.hasUIPages()) definition.synthesizeDefaultPages();

    if (hostHasPages && definition.hasUIPages()) {
        log.logMessage(LOG_INFO, "Using page layout for %s (%zu pages)", hostCapabilities.displayName.c_str(),
                       definition.getUIPages().size());
        log.logMessage(LOG_INFO, "  Pages will be created inline by createAndOrganizeWithPages()");
        describePagedLayout(desc, pages);
    } else {
        // A host without page support always takes the legacy layout, and any pages the definition
        // carries are only reported in the log.
        if (definition.hasUIPages()) {
            log.logMessage(LOG_INFO, "%s does not support pages — using legacy layout",
                           hostCapabilities.displayName.c_str());
        } else {
            log.logMessage(LOG_INFO, "Using legacy single-page layout");
        }
        // Only the legacy layout receives the context, because its aux routing selector is limited
        // to the general context.
        describeLegacyLayout(desc, context, pages);
    }

    log.logMessage(LOG_INFO, "✓ XML parameters created successfully");
    log.logMessage(LOG_INFO, "GenericEffectFactory::describeInContext completed successfully");
}

// The definition's parameters are placed on their user pages first. After that come an Audio page
// for audio-reactive definitions and a framework-owned Settings page. Settings holds the cache
// controls, both preset groups and Blend & Help. Each page created here is also stored in pages
// under its name.
void GenericEffectFactory::describePagedLayout(OFX::ImageEffectDescriptor& desc, PageMap& pages) {
    using namespace FrameworkControls;
    Logger& log = Logger::getInstance();
    XMLParameterManager paramManager;
    if (!paramManager.createAndOrganizeWithPages(definition, desc, pages)) {
        throw std::runtime_error("Failed to create and organize parameters with pages");
    }
    log.logMessage(LOG_INFO, "✓ XML effect parameters created and organized on user pages");

    if (definition.hasAudioReactive()) {
        // The Audio page is stored in pages before createAudioReactiveParams runs, so that call
        // can both look it up and add its controls to it.
        OFX::PageParamDescriptor* audioPage = paramManager.createPage(AUDIO_PAGE, desc);
        pages[AUDIO_PAGE] = audioPage;
        createAudioReactiveParams(desc, definition, pages, audioPage);
    }

    OFX::PageParamDescriptor* settings = paramManager.createPage(SETTINGS_PAGE, desc);
    pages[SETTINGS_PAGE] = settings;
    log.logMessage(LOG_INFO, "  Created auto 'Settings' page");

    // The Flush Cache controls exist only when the definition declares at least one accumulation
    // buffer.
    if (!definition.getAccumulationBuffers().empty()) createAccumulationCacheControls(desc, settings);

    auto& factoryGroup =
        defineGroup(desc, FACTORY_PRESETS_GROUP, "Factory Presets", "Select a factory preset to apply", false);
    settings->addChild(factoryGroup);
    auto& factoryChoice = defineFactoryPresetList(desc, factoryGroup, "");
    log.logMessage(LOG_INFO, "✓ Factory Presets added to Settings page");

    auto& myGroup = defineGroup(desc, MY_PRESETS_GROUP, "My Presets", "Save, load, and manage your own presets", false);
    settings->addChild(myGroup);
    auto& userChoice = defineUserPresetList(desc, myGroup, "");
    // Both choice descriptors must already exist here, because prePopulatePresetChoices receives
    // the pair together with the effect name and xmlFilePath.
    prePopulatePresetChoices(factoryChoice, userChoice, definition.getName(), xmlFilePath);
    definePresetEditing(desc, myGroup);
    log.logMessage(LOG_INFO, "✓ My Presets added to Settings page");

    // Blend & Help starts open. Its help button uses the name GET_HELP, while the legacy layout
    // uses TUTORIALS_BUTTON.
    auto& blendGroup = defineGroup(desc, BLEND_HELP_GROUP, "Blend & Help", "Global blend and documentation", true);
    settings->addChild(blendGroup);
    defineBlend(desc, blendGroup);
    defineHelpButton(desc, GET_HELP, blendGroup);
    // The overlay toggle depends only on the host capability flag, and the legacy layout applies
    // the same rule.
    if (hostCapabilities.supportsOverlayToggle) {
        defineShowOverlays(desc, blendGroup);
        log.logMessage(LOG_INFO, "✓ Show Overlays toggle added to Settings page");
    }
    log.logMessage(LOG_INFO, "✓ Blend & Help added to Settings page");
}

// Builds the parameters without pages, in this order: Presets & Help, cache controls, the
// definition's parameters, audio controls, aux routing, then Global Blend. The pages map still
// passes through createParameters, organizeUI and createAudioReactiveParams.
void GenericEffectFactory::describeLegacyLayout(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context,
                                                PageMap& pages) {
    using namespace FrameworkControls;
    Logger& log = Logger::getInstance();

    auto& presets = defineGroup(desc, PRESETS_HELP_GROUP, "Presets & Help",
                                "Save and load effect presets, access documentation", false);
    // With these placeholders each list starts with one option, index 0, which is also its
    // default.
    auto& factoryChoice = defineFactoryPresetList(desc, presets, "(no factory presets)");
    auto& userChoice = defineUserPresetList(desc, presets, "(no presets found)");
    prePopulatePresetChoices(factoryChoice, userChoice, definition.getName(), xmlFilePath);
    definePresetEditing(desc, presets);
    // The Refresh button is added only for hosts whose presetPrePop capability is false.
    if (!hostCapabilities.presetPrePop) defineRefreshPresets(desc, presets);
    defineHelpButton(desc, TUTORIALS_BUTTON, presets);
    log.logMessage(LOG_INFO, "✓ Presets & Help section added");

    // A null page defines the cache controls without adding them to any page.
    if (!definition.getAccumulationBuffers().empty()) createAccumulationCacheControls(desc, nullptr);

    XMLParameterManager paramManager;
    // Creating and organizing the parameters are two separate steps here. Each failure throws its
    // own message, which describeInContext logs and reports to the host.
    if (!paramManager.createParameters(definition, desc, pages)) {
        throw std::runtime_error("Failed to create parameters from XML");
    }
    if (!paramManager.organizeUI(definition, desc, pages)) {
        throw std::runtime_error("Failed to organize UI from XML");
    }
    log.logMessage(LOG_INFO, "✓ XML effect parameters added");

    if (definition.hasAudioReactive()) createAudioReactiveParams(desc, definition, pages, nullptr);

    const size_t inputCount = definition.getInputs().size();
    // All three conditions must hold for the selector to appear. For example, a general-context
    // effect with 4 inputs on a host flagged mayCapAuxInputs gets the selector, and the log
    // reports 3 aux inputs; with only 2 inputs, no selector is added.
    if (hostCapabilities.mayCapAuxInputs && context == OFX::eContextGeneral && inputCount > 2) {
        defineAuxInputRouting(desc, definition);
        log.logMessage(LOG_INFO, "✓ Aux routing selector added (%zu aux inputs)", inputCount - 1);
    }

    auto& blendGroup =
        defineGroup(desc, GLOBAL_BLEND_GROUP, "Global Blend", "Blend the effect with the original image", true);
    defineBlend(desc, blendGroup);
    log.logMessage(LOG_INFO, "✓ Global Blend parameter added");
    if (hostCapabilities.supportsOverlayToggle) {
        defineShowOverlays(desc, blendGroup);
        log.logMessage(LOG_INFO, "✓ Show Overlays toggle added");
    }
}
