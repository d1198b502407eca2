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

// Defines one host parameter chosen by the record's kind and returns it as the base descriptor, so
// the caller can set labels, hint, parent and page the same way for every kind. Integer parameters
// truncate defaultValue, min and max toward zero, and booleans are true for any non-zero default.
OFX::ParamDescriptor& defineAudioControl(OFX::ImageEffectDescriptor& desc, const AudioControlSpec& control) {
    using D = OFX::ParamSetDescriptor;
    switch (control.kind) {
        case Kind::Group: {
            auto& g = defineNewParam(desc, control.name, &D::defineGroupParam);
            g.setOpen(control.open);
            return g;
        }
        case Kind::Boolean: {
            auto& p = defineNewParam(desc, control.name, &D::defineBooleanParam);
            p.setDefault(control.defaultValue != 0.0);
            p.setAnimates(control.animates);
            return p;
        }
        case Kind::Integer: {
            auto& p = defineNewParam(desc, control.name, &D::defineIntParam);
            p.setDefault(static_cast<int>(control.defaultValue));
            p.setRange(static_cast<int>(control.min), static_cast<int>(control.max));
            p.setDisplayRange(static_cast<int>(control.displayMin), static_cast<int>(control.displayMax));
            p.setAnimates(control.animates);
            return p;
        }
        case Kind::Double: {
            auto& p = defineNewParam(desc, control.name, &D::defineDoubleParam);
            p.setDefault(control.defaultValue);
            p.setRange(control.min, control.max);
            p.setDisplayRange(control.displayMin, control.displayMax);
            // A zero or negative increment leaves the increment unset.
            if (control.increment > 0.0) p.setIncrement(control.increment);
            p.setAnimates(control.animates);
            return p;
        }
        case Kind::Choice: {
            auto& p = defineNewParam(desc, control.name, &D::defineChoiceParam);
            for (const std::string& option : control.options) p.appendOption(option, "");
            // A slot whose section names no target has no option to point at.
            const int last = static_cast<int>(control.options.size()) - 1;
            // Clamps the default into the valid option indices. With no options last is -1, and
            // max(0, last) keeps the upper bound at 0 so the clamp range stays valid and the
            // default becomes 0. Example: a default of 5 with three options gives 2.
            p.setDefault(std::clamp(static_cast<int>(control.defaultValue), 0, std::max(0, last)));
            p.setAnimates(control.animates);
            return p;
        }
        case Kind::String:
        case Kind::FilePath: {
            auto& p = defineNewParam(desc, control.name, &D::defineStringParam);
            p.setDefault(control.defaultText);
            if (control.kind == Kind::FilePath) {
                p.setStringType(OFX::eStringTypeFilePath);
                p.setFilePathExists(true);
            } else {
                p.setStringType(OFX::eStringTypeSingleLine);
            }
            // Text and path parameters never animate, whatever the record's animates flag says.
            p.setAnimates(false);
            return p;
        }
        case Kind::PushButton:
            return defineNewParam(desc, control.name, &D::definePushButtonParam);
    }
    // Reached only for a kind value outside the enumerators the switch lists.
    throw std::runtime_error("Unknown audio control kind for '" + control.name + "'");
}

}  // namespace

// Does nothing when the section has fewer than one slot. Otherwise it defines the records from
// audioControlSpecs in their order, so a group must be defined before the controls that name it as
// parent. A control whose parent has not been seen yet gets no parent.
void GenericEffectFactory::createAudioReactiveParams(OFX::ImageEffectDescriptor& desc, const XMLEffectDefinition& def,
                                                     PageMap& pages, OFX::PageParamDescriptor* page) {
    (void)pages;
    const XMLEffectDefinition::AudioReactiveDef& section = def.getAudioReactive();
    if (section.slots < 1) return;
    Logger& log = Logger::getInstance();
    // installed is passed to audioControlSpecs, so it decides which records are produced, and it
    // also turns the per-slot log lines on or off.
    const bool installed = AudioToolManager::isInstalled();
    log.logMessage(LOG_INFO, "Creating audio reactive parameters: %d slots, %zu targets", section.slots,
                   section.targets.size());
    log.logMessage(LOG_INFO, "Corvane Audio tool: %s", installed ? "installed" : "not installed");

    std::map<std::string, OFX::GroupParamDescriptor*> groups;
    int slotsDone = 0;
    for (const AudioControlSpec& control : audioControlSpecs(section, installed)) {
        OFX::ParamDescriptor& p = defineAudioControl(desc, control);
        p.setLabels(control.label, control.label, control.label);
        if (!control.hint.empty()) p.setHint(control.hint);
        if (!control.parent.empty()) {
            auto it = groups.find(control.parent);
            if (it != groups.end()) p.setParent(*it->second);
        }
        // A group is recorded only after its own parent has been set, so later records can name
        // it. A later group with the same name replaces the entry.
        if (control.kind == Kind::Group) groups[control.name] = static_cast<OFX::GroupParamDescriptor*>(&p);
        if (page) page->addChild(p);
        // A slot is complete when its last control is defined.
        if (installed && control.name.rfind("audio_damping_", 0) == 0)
            log.logMessage(LOG_INFO, "  Created audio routing slot %d", ++slotsDone);
    }
    log.logMessage(LOG_INFO, installed ? "✓ Audio reactive parameters created"
                                       : "Audio reactive: minimal UI (tool not installed)");
}
