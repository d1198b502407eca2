/*
 * Gives the audio part its host controls over an OFX image effect. Each call looks its parameter
 * up by name through find, then reads or writes it according to its OFX type. readNumber turns
 * double, int, boolean and choice parameters into a double, and writeValue converts a double back
 * for each of those types. Most calls catch host exceptions and report them as false. The clock
 * reads the time line start and the frame rate, and substitutes 0 for either when the host fails.
 */
#include "effect/EffectAudioHost.h"

#include <cmath>
#include <exception>

#include "core/Logger.h"

namespace {

// The value of a numeric, boolean or choice parameter; false for other kinds.
template <typename Read>
bool readNumber(OFX::Param* param, double& value, Read read) {
    // A null parameter, meaning an unknown name, reads as missing. Each case casts to the concrete
    // OFX class before calling read, so one generic lambda serves both the plain and the timed
    // reads.
    if (!param) return false;
    switch (param->getType()) {
        case OFX::eDoubleParam:
            value = read(static_cast<OFX::DoubleParam*>(param));
            return true;
        case OFX::eIntParam:
            value = read(static_cast<OFX::IntParam*>(param));
            return true;
        case OFX::eBooleanParam:
            // Booleans become 1.0 or 0.0; a choice reads as its option index.
            value = read(static_cast<OFX::BooleanParam*>(param)) ? 1.0 : 0.0;
            return true;
        case OFX::eChoiceParam:
            value = read(static_cast<OFX::ChoiceParam*>(param));
            return true;
        default:
            return false;
    }
}

}  // namespace

// paramExists is checked first so that an unknown name gives null; an exception from either call
// also gives null.
OFX::Param* EffectAudioHost::find(const std::string& name) const {
    try {
        if (!effect.paramExists(name)) return nullptr;
        return effect.getParam(name);
    } catch (...) {
        return nullptr;
    }
}

bool EffectAudioHost::readValue(const std::string& name, double& value) const {
    // Parameter reads may throw; the callers catch, as the interface says.
    return readNumber(find(name), value, [](auto* p) { return static_cast<double>(p->getValue()); });
}

bool EffectAudioHost::readValueAtTime(const std::string& name, double time, double& value) const {
    // Same conversion as readValue, but it reads the parameter's value at the given time.
    return readNumber(find(name), value, [time](auto* p) { return static_cast<double>(p->getValueAtTime(time)); });
}

bool EffectAudioHost::readKeyTimes(const std::string& name, std::vector<double>& times) const {
    // The dynamic_cast yields null for a parameter that cannot hold keys, and for a null lookup,
    // so either reads as missing; times is cleared only once the parameter is known.
    auto* param = dynamic_cast<OFX::ValueParam*>(find(name));
    if (!param) return false;
    times.clear();
    const unsigned int n = param->getNumKeys();
    for (unsigned int i = 0; i < n; ++i) times.push_back(param->getKeyTime(static_cast<int>(i)));
    return true;
}

bool EffectAudioHost::readText(const std::string& name, std::string& value) const {
    try {
        auto* param = dynamic_cast<OFX::StringParam*>(find(name));
        if (!param) return false;
        param->getValue(value);
        return true;
    } catch (...) {
        return false;
    }
}

bool EffectAudioHost::writeText(const std::string& name, const std::string& value) {
    try {
        auto* param = dynamic_cast<OFX::StringParam*>(find(name));
        if (!param) return false;
        param->setValue(value);
        return true;
    } catch (...) {
        return false;
    }
}

bool EffectAudioHost::writeValue(const std::string& name, double value) {
    // NaN and infinities are refused before any lookup, so the host never receives them.
    if (!std::isfinite(value)) return false;
    try {
        OFX::Param* param = find(name);
        if (!param) return false;
        switch (param->getType()) {
            case OFX::eBooleanParam:
                static_cast<OFX::BooleanParam*>(param)->setValue(value != 0.0);
                return true;
            case OFX::eIntParam:
                // static_cast<int> truncates toward zero: 2.9 writes 2 and -1.5 writes -1, and the
                // choice case below does the same.
                static_cast<OFX::IntParam*>(param)->setValue(static_cast<int>(value));
                return true;
            case OFX::eChoiceParam:
                static_cast<OFX::ChoiceParam*>(param)->setValue(static_cast<int>(value));
                return true;
            case OFX::eDoubleParam:
                static_cast<OFX::DoubleParam*>(param)->setValue(value);
                return true;
            default:
                return false;
        }
    } catch (...) {
        return false;
    }
}

bool EffectAudioHost::setChoiceOptions(const std::string& name, const std::vector<std::string>& options, int selected) {
    try {
        auto* param = dynamic_cast<OFX::ChoiceParam*>(find(name));
        if (!param) return false;
        // The option list is replaced in full before selected is set. A host exception is logged
        // when it is a std::exception, and either kind ends in false.
        param->resetOptions();
        for (const std::string& option : options) param->appendOption(option);
        param->setValue(selected);
        return true;
    } catch (const std::exception& e) {
        Logger::getInstance().logMessage(LOG_ERROR, "Failed to set the options of %s: %s", name.c_str(), e.what());
    } catch (...) {}
    return false;
}

bool EffectAudioHost::readOptionCount(const std::string& name, int& count) const {
    try {
        auto* param = dynamic_cast<OFX::ChoiceParam*>(find(name));
        if (!param) return false;
        count = param->getNOptions();
        return true;
    } catch (...) {
        return false;
    }
}

// Each read has its own try, so a host that fails on the time line still reports its frame rate; a
// non-finite start also becomes 0.
AudioClock EffectAudioHost::clock() const {
    AudioClock c;
    try {
        double first = 0.0, last = 0.0;
        effect.timeLineGetBounds(first, last);
        c.timelineStart = std::isfinite(first) ? first : 0.0;
    } catch (...) {
        c.timelineStart = 0.0;
    }
    try {
        c.frameRate = effect.getFrameRate();
    } catch (...) {
        c.frameRate = 0.0;  // the engine's fallback rate
    }
    return c;
}
