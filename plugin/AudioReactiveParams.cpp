// The audio controls of an audio-reactive effect: the records of
// audio/AudioControlSpecs turned into host parameters, in their order, each
// under its parent group and on the given page.

#include <algorithm>
#include <map>
#include <string>

#include "audio/AudioControlSpecs.h"
#include "audio/AudioToolManager.h"
#include "core/Logger.h"
#include "plugin/GenericEffectFactory.h"
#include "plugin/ParamDefinitionGuard.h"

namespace {

using Kind = AudioControlKind;

OFX::ParamDescriptor& defineAudioControl(OFX::ImageEffectDescriptor& desc, const AudioControlSpec& spec) {
    using D = OFX::ParamSetDescriptor;
    switch (spec.kind) {
        case Kind::Group: {
            auto& g = defineNewParam(desc, spec.name, &D::defineGroupParam);
            g.setOpen(spec.open);
            return g;
        }
        case Kind::Boolean: {
            auto& p = defineNewParam(desc, spec.name, &D::defineBooleanParam);
            p.setDefault(spec.defaultValue != 0.0);
            p.setAnimates(spec.animates);
            return p;
        }
        case Kind::Integer: {
            auto& p = defineNewParam(desc, spec.name, &D::defineIntParam);
            p.setDefault(static_cast<int>(spec.defaultValue));
            p.setRange(static_cast<int>(spec.min), static_cast<int>(spec.max));
            p.setDisplayRange(static_cast<int>(spec.displayMin), static_cast<int>(spec.displayMax));
            p.setAnimates(spec.animates);
            return p;
        }
        case Kind::Double: {
            auto& p = defineNewParam(desc, spec.name, &D::defineDoubleParam);
            p.setDefault(spec.defaultValue);
            p.setRange(spec.min, spec.max);
            p.setDisplayRange(spec.displayMin, spec.displayMax);
            if (spec.increment > 0.0) p.setIncrement(spec.increment);
            p.setAnimates(spec.animates);
            return p;
        }
        case Kind::Choice: {
            auto& p = defineNewParam(desc, spec.name, &D::defineChoiceParam);
            for (const std::string& option : spec.options) p.appendOption(option, "");
            // A slot whose section names no target has no option to point at.
            const int last = static_cast<int>(spec.options.size()) - 1;
            p.setDefault(std::clamp(static_cast<int>(spec.defaultValue), 0, std::max(0, last)));
            p.setAnimates(spec.animates);
            return p;
        }
        case Kind::String:
        case Kind::FilePath: {
            auto& p = defineNewParam(desc, spec.name, &D::defineStringParam);
            p.setDefault(spec.defaultText);
            if (spec.kind == Kind::FilePath) {
                p.setStringType(OFX::eStringTypeFilePath);
                p.setFilePathExists(true);
            } else {
                p.setStringType(OFX::eStringTypeSingleLine);
            }
            p.setAnimates(false);
            return p;
        }
        case Kind::PushButton:
            return defineNewParam(desc, spec.name, &D::definePushButtonParam);
    }
    throw std::runtime_error("Unknown audio control kind for '" + spec.name + "'");
}

}  // namespace

void GenericEffectFactory::createAudioReactiveParams(OFX::ImageEffectDescriptor& desc, const XMLEffectDefinition& def,
                                                     PageMap& pages, OFX::PageParamDescriptor* page) {
    (void)pages;
    const XMLEffectDefinition::AudioReactiveDef& section = def.getAudioReactive();
    if (section.slots < 1) return;
    Logger& log = Logger::getInstance();
    const bool installed = AudioToolManager::isInstalled();
    log.logMessage(LOG_INFO, "Creating audio reactive parameters: %d slots, %zu targets", section.slots,
                   section.targets.size());
    log.logMessage(LOG_INFO, "Corvane Audio tool: %s", installed ? "installed" : "not installed");

    std::map<std::string, OFX::GroupParamDescriptor*> groups;
    int slotsDone = 0;
    for (const AudioControlSpec& spec : audioControlSpecs(section, installed)) {
        OFX::ParamDescriptor& p = defineAudioControl(desc, spec);
        p.setLabels(spec.label, spec.label, spec.label);
        if (!spec.hint.empty()) p.setHint(spec.hint);
        if (!spec.parent.empty()) {
            auto it = groups.find(spec.parent);
            if (it != groups.end()) p.setParent(*it->second);
        }
        if (spec.kind == Kind::Group) groups[spec.name] = static_cast<OFX::GroupParamDescriptor*>(&p);
        if (page) page->addChild(p);
        // A slot is complete when its last control is defined.
        if (installed && spec.name.rfind("audio_damping_", 0) == 0)
            log.logMessage(LOG_INFO, "  Created audio routing slot %d", ++slotsDone);
    }
    log.logMessage(LOG_INFO, installed ? "✓ Audio reactive parameters created"
                                       : "Audio reactive: minimal UI (tool not installed)");
}
