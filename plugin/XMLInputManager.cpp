/*
 * Declares the effect's clips on an image effect descriptor. createInputs walks the definition's
 * inputs in order, skips any repeated name, and hands each input to createClip. createClip defines
 * an RGBA, tiled, non-temporal clip and takes its optional and mask flags from the input. Each
 * fully declared input's border mode goes into the caller's map under the clip name, and the
 * output clip is defined last. Every failure, an exception included, ends in an ERROR log line and
 * a null or false result rather than a throw.
 */
#include "plugin/XMLInputManager.h"

#include <exception>
#include <set>

#include "core/Logger.h"

XMLInputManager::XMLInputManager() { Logger::getInstance().logMessage("XMLInputManager::constructor"); }

OFX::ClipDescriptor* XMLInputManager::createClip(const XMLEffectDefinition::InputDef& input,
                                                 OFX::ImageEffectDescriptor& desc) {
    Logger& log = Logger::getInstance();
    try {
        OFX::ClipDescriptor* clip = desc.defineClip(input.name);
        if (clip == nullptr) {
            log.logMessage(LOG_ERROR, "XMLInputManager: ERROR - defineClip returned null for '%s'", input.name.c_str());
            return nullptr;
        }
        // RGBA is the only component this code adds to an input clip.
        clip->addSupportedComponent(OFX::ePixelComponentRGBA);
        clip->setTemporalClipAccess(false);
        clip->setSupportsTiles(true);
        clip->setOptional(input.optional);
        clip->setIsMask(isMaskClip(input));
        return clip;
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "XMLInputManager: EXCEPTION in createClip for '%s': %s", input.name.c_str(),
                       e.what());
    } catch (...) {
        log.logMessage(LOG_ERROR, "XMLInputManager: UNKNOWN EXCEPTION in createClip for '%s'", input.name.c_str());
    }
    return nullptr;
}

bool XMLInputManager::createInputs(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc,
                                   std::map<std::string, std::string>& clipBorderModes) {
    // The count is thrown away; callers that need it use the four-argument overload.
    int clipsDeclared = 0;
    return createInputs(definition, desc, clipBorderModes, clipsDeclared);
}

bool XMLInputManager::createInputs(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc,
                                   std::map<std::string, std::string>& clipBorderModes, int& clipsDeclared) {
    // Reset first, so a caller reusing one counter sees only this call's clips, even on an early
    // return.
    clipsDeclared = 0;
    Logger& log = Logger::getInstance();
    try {
        const auto& inputs = definition.getInputs();
        log.logMessage("[DEBUG] XMLInputManager: Creating %d input clips from XML", static_cast<int>(inputs.size()));
        std::set<std::string> declared;
        for (const auto& input : inputs) {
            // A second declaration would redefine the clip: a required
            // source could become optional.
            if (!declared.insert(input.name).second) {
                log.logMessage(LOG_ERROR,
                               "XMLInputManager: input '%s' is declared twice - the first declaration stands",
                               input.name.c_str());
                continue;
            }
            OFX::ClipDescriptor* clip = createClip(input, desc);
            if (clip == nullptr) {
                // The host may have accepted the clip before one of its properties failed.
                if (desc.getClipDescriptor(input.name) != nullptr) ++clipsDeclared;
                log.logMessage(LOG_ERROR, "XMLInputManager: ERROR - createClip returned null for '%s'",
                               input.name.c_str());
                return false;
            }
            ++clipsDeclared;
            // A repeated name keeps the first declaration's border mode, because the loop skipped
            // the repeat before reaching here.
            clipBorderModes[input.name] = input.borderMode;
        }
        // The output is defined only after every input succeeded; an input failure returns earlier
        // and leaves no output clip.
        OFX::ClipDescriptor* output = desc.defineClip(kOfxImageEffectOutputClipName);
        if (output == nullptr) {
            log.logMessage(LOG_ERROR, "XMLInputManager: ERROR - output clip creation returned null");
            return false;
        }
        // Counted before its properties are set, so if a setter throws the count still includes
        // the output while the result is false.
        ++clipsDeclared;
        output->addSupportedComponent(OFX::ePixelComponentRGBA);
        output->setSupportsTiles(true);
        log.logMessage(LOG_INFO, "✓ XML clips created successfully!");
        return true;
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "XMLInputManager: EXCEPTION in createInputs: %s", e.what());
    } catch (...) {
        log.logMessage(LOG_ERROR, "XMLInputManager: UNKNOWN EXCEPTION in createInputs");
    }
    return false;
}
