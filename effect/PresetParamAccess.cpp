/*
 * Implements preset access over an effect instance's OFX parameters. Each operation looks up a
 * cached handle by name, switches on the parameter's OFX type and calls the matching typed getter
 * or setter, so the static casts depend on getType being right. Exceptions from the host never
 * leave these methods: reads return false, writes put the exception's text in error, and failures
 * to show a message or refresh the stem choices are dropped. The instance mutex is held only while
 * the cache is searched or listed, never during host calls.
 */
#include "effect/PresetParamAccess.h"

#include <exception>

#include "effect/EffectAudioHost.h"
#include "effect/GenericEffect.h"

namespace {

// Maps each OFX parameter type that has a matching ControlKind, and every other OFX type becomes
// ControlKind::Other.
ControlKind kindOf(OFX::ParamTypeEnum type) {
    switch (type) {
        case OFX::eDoubleParam:
            return ControlKind::Double;
        case OFX::eIntParam:
            return ControlKind::Int;
        case OFX::eChoiceParam:
            return ControlKind::Choice;
        case OFX::eBooleanParam:
            return ControlKind::Bool;
        case OFX::eStringParam:
            return ControlKind::String;
        case OFX::eDouble2DParam:
            return ControlKind::Double2D;
        case OFX::eDouble3DParam:
            return ControlKind::Double3D;
        case OFX::eRGBParam:
            return ControlKind::RGB;
        case OFX::eRGBAParam:
            return ControlKind::RGBA;
        case OFX::ePushButtonParam:
            return ControlKind::PushButton;
        default:
            return ControlKind::Other;
    }
}

std::string reasonOf(const std::exception& e) { return e.what(); }

}  // namespace

// The cache is filled before the lock is taken, and the lock covers only the map search. The
// handle is used after the lock is released. An unknown name, or a name cached with a null handle,
// gives nullptr, which every caller treats as "no such parameter".
OFX::Param* PresetParamAccess::find(const std::string& name) {
    effect.ensureParametersFetched();
    std::lock_guard<std::mutex> lock(effect.instanceMutex);
    auto it = effect.paramCache.find(name);
    return it == effect.paramCache.end() ? nullptr : it->second;
}

// Entries whose cached handle is null are left out, so the list can be shorter than the cache.
std::vector<ControlInfo> PresetParamAccess::listControls() {
    effect.ensureParametersFetched();
    std::vector<ControlInfo> controls;
    std::lock_guard<std::mutex> lock(effect.instanceMutex);
    for (const auto& entry : effect.paramCache) {
        if (entry.second) controls.push_back({entry.first, kindOf(entry.second->getType())});
    }
    return controls;
}

// On false, value is left as it was. This happens for an unknown name, for a type with no readable
// value such as a push button, or when the host throws.
bool PresetParamAccess::readValue(const std::string& name, ParameterValue& value) {
    OFX::Param* param = find(name);
    if (!param) return false;
    try {
        switch (param->getType()) {
            case OFX::eDoubleParam:
                value = ParameterValue(static_cast<OFX::DoubleParam*>(param)->getValue());
                return true;
            case OFX::eIntParam:
                value = ParameterValue(static_cast<OFX::IntParam*>(param)->getValue());
                return true;
            case OFX::eChoiceParam:
                value = ParameterValue(static_cast<OFX::ChoiceParam*>(param)->getValue());
                return true;
            case OFX::eBooleanParam:
                value = ParameterValue(static_cast<OFX::BooleanParam*>(param)->getValue());
                return true;
            // String, 2D, 3D and colour parameters return their value through out arguments, which
            // start at zero.
            case OFX::eStringParam: {
                std::string text;
                static_cast<OFX::StringParam*>(param)->getValue(text);
                value = ParameterValue(text);
                return true;
            }
            case OFX::eDouble2DParam: {
                double x = 0, y = 0;
                static_cast<OFX::Double2DParam*>(param)->getValue(x, y);
                value = ParameterValue(x, y);
                return true;
            }
            case OFX::eDouble3DParam: {
                double x = 0, y = 0, z = 0;
                static_cast<OFX::Double3DParam*>(param)->getValue(x, y, z);
                value = ParameterValue(x, y, z);
                return true;
            }
            case OFX::eRGBParam: {
                double r = 0, g = 0, b = 0;
                static_cast<OFX::RGBParam*>(param)->getValue(r, g, b);
                value = ParameterValue(r, g, b);
                return true;
            }
            case OFX::eRGBAParam: {
                double r = 0, g = 0, b = 0, a = 0;
                static_cast<OFX::RGBAParam*>(param)->getValue(r, g, b, a);
                value = ParameterValue(r, g, b, a);
                return true;
            }
            default:
                return false;
        }
    } catch (...) {
        return false;
    }
}

// The incoming ParameterValue is converted to whatever the parameter's type needs, for example
// asInt for an int or choice parameter.
bool PresetParamAccess::writeValue(const std::string& name, const ParameterValue& value, std::string& error) {
    OFX::Param* param = find(name);
    if (!param) {
        error = "no such parameter";
        return false;
    }
    try {
        // The vector and colour components pass through float, so a 2D, 3D or colour parameter
        // gets float precision even though the host stores doubles.
        float x = 0, y = 0, z = 0, w = 0;
        switch (param->getType()) {
            case OFX::eDoubleParam:
                static_cast<OFX::DoubleParam*>(param)->setValue(value.asDouble());
                return true;
            case OFX::eIntParam:
                static_cast<OFX::IntParam*>(param)->setValue(value.asInt());
                return true;
            case OFX::eChoiceParam:
                static_cast<OFX::ChoiceParam*>(param)->setValue(value.asInt());
                return true;
            case OFX::eBooleanParam:
                static_cast<OFX::BooleanParam*>(param)->setValue(value.asBool());
                return true;
            case OFX::eStringParam:
                static_cast<OFX::StringParam*>(param)->setValue(value.asString());
                return true;
            case OFX::eDouble2DParam:
                value.asVec2(x, y);
                static_cast<OFX::Double2DParam*>(param)->setValue(x, y);
                return true;
            case OFX::eDouble3DParam:
                value.asVec3(x, y, z);
                static_cast<OFX::Double3DParam*>(param)->setValue(x, y, z);
                return true;
            case OFX::eRGBParam:
                value.asVec3(x, y, z);
                static_cast<OFX::RGBParam*>(param)->setValue(x, y, z);
                return true;
            case OFX::eRGBAParam:
                value.asVec4(x, y, z, w);
                static_cast<OFX::RGBAParam*>(param)->setValue(x, y, z, w);
                return true;
            // Push buttons and any other kind have no settable value; this reports it in error
            // without calling the host.
            default:
                error = "parameter kind has no value";
                return false;
        }
    } catch (const std::exception& e) {
        error = reasonOf(e);
    } catch (...) {
        error = "unknown exception";
    }
    // Reached only after one of the catch blocks has filled error.
    return false;
}

// Only double and int parameters have a range; every other type gives false. An int range such as
// 0..10 becomes 0.0..10.0. A range with min above max is written into range but returns false.
bool PresetParamAccess::readRange(const std::string& name, NumericRange& range) {
    OFX::Param* param = find(name);
    if (!param) return false;
    try {
        if (param->getType() == OFX::eDoubleParam) {
            static_cast<OFX::DoubleParam*>(param)->getRange(range.min, range.max);
            return range.min <= range.max;
        }
        if (param->getType() == OFX::eIntParam) {
            int min = 0, max = 0;
            static_cast<OFX::IntParam*>(param)->getRange(min, max);
            range = {static_cast<double>(min), static_cast<double>(max)};
            return min <= max;
        }
    } catch (...) {}
    return false;
}

// Options are read into a local vector and swapped in only after every option has been read, so a
// host exception leaves the caller's vector unchanged.
bool PresetParamAccess::readOptions(const std::string& name, std::vector<std::string>& options) {
    OFX::Param* param = find(name);
    if (!param || param->getType() != OFX::eChoiceParam) return false;
    try {
        auto* choice = static_cast<OFX::ChoiceParam*>(param);
        std::vector<std::string> read;
        const int n = choice->getNOptions();
        for (int i = 0; i < n; ++i) {
            std::string text;
            choice->getOption(i, text);
            read.push_back(text);
        }
        options.swap(read);
        return true;
    } catch (...) {
        return false;
    }
}

bool PresetParamAccess::writeOptions(const std::string& name, const std::vector<std::string>& options,
                                     std::string& error) {
    OFX::Param* param = find(name);
    if (!param || param->getType() != OFX::eChoiceParam) {
        error = "no such choice parameter";
        return false;
    }
    try {
        auto* choice = static_cast<OFX::ChoiceParam*>(param);
        // All old options are removed, then the new ones are appended in order, so index i names
        // options[i]; an empty list leaves the choice with no options. Each new option gets an
        // empty label.
        choice->resetOptions();
        for (const std::string& text : options) choice->appendOption(text, "");
        return true;
    } catch (const std::exception& e) {
        error = reasonOf(e);
    } catch (...) {
        error = "unknown exception";
    }
    return false;
}

bool PresetParamAccess::setHidden(const std::string& name, bool hidden) {
    OFX::Param* param = find(name);
    if (!param) return false;
    try {
        // Hiding is done through the host's secret flag, which keeps the parameter but takes it
        // out of the user interface.
        param->setIsSecret(hidden);
        return true;
    } catch (...) {
        return false;
    }
}

// Error maps to an error message, and any other kind maps to a warning.
void PresetParamAccess::showMessage(PresetMessageKind kind, const std::string& text) {
    try {
        effect.sendMessage(
            kind == PresetMessageKind::Error ? OFX::Message::eMessageError : OFX::Message::eMessageWarning, "", text);
    } catch (...) {
        // The log already has the text.
    }
}

// A temporary EffectAudioHost is built over the instance so the audio reactivity can rebuild its
// stem choices from the analysis in use.
void PresetParamAccess::valuesApplied() {
    try {
        EffectAudioHost host(effect);
        effect.getAudioReactivity().refreshStemChoices(host);
    } catch (...) {
        // The preset is applied; the choices keep their options.
    }
}
