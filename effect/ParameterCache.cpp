// The parameter-handle cache: filled lazily on the first render (or preset
// operation), then every value read by name goes through it.

#include <exception>
#include <string>

#include "effect/GenericEffect.h"
#include "core/Logger.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

const char* what(const std::exception& e) { return e.what(); }

// Declared ahead so getParameterValue can call it; the definition, which picks the host read by
// the definition's kind, is in the second anonymous namespace below.
ParameterValue readParameter(OFX::Param* param, const XMLEffectDefinition::ParameterDef& def, double time);

// Fetches one host parameter, caching a non-null handle under name. A throw
// is logged with the given message format (name, reason).
template <typename Fetch>
void cacheParam(std::map<std::string, OFX::Param*>& cache, const std::string& name, Fetch fetch,
                const char* failureFormat, LogLevel failureLevel = LOG_ERROR) {
    // Both exception kinds are caught so one failing parameter never stops the caller's loop. A
    // null handle is not cached, so entries made here are never null. A null failureFormat makes
    // any failure silent.
    try {
        OFX::Param* param = fetch();
        if (param) cache[name] = param;
    } catch (const std::exception& e) {
        // The format receives the parameter name first and the exception text second.
        if (failureFormat) logger().logMessage(failureLevel, failureFormat, name.c_str(), what(e));
    } catch (...) {
        if (failureFormat) logger().logMessage(failureLevel, failureFormat, name.c_str(), "unknown exception");
    }
}

}  // namespace

// Fetches even when the cache is already filled. Entries are overwritten by name but never
// removed, so a name whose fetch fails this time keeps the handle from an earlier fetch.
void GenericEffect::fetchParametersLazily() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    fetchParametersLocked();
}

// Fetches only while the cache is empty; if every fetch failed, the cache stays empty and the next
// call tries again.
void GenericEffect::ensureParametersFetched() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (paramCache.empty()) fetchParametersLocked();
}

// The caller must hold instanceMutex, and both public entry points take it first. Walks the
// definition's parameters, then the preset and audio controls, fetching each by its kind.
void GenericEffect::fetchParametersLocked() {
    logger().logMessage("Fetching parameters lazily");

    for (const auto& def : xmlDef.getParameters()) {
        const std::string& name = def.name;
        // The fetch must match the definition kind, because readParameter later casts the handle
        // by that same kind. FilePath is fetched as a string parameter.
        switch (def.kind) {
            case ParamType::Double:
            case ParamType::Float:
                cacheParam(
                    paramCache, name, [&] { return fetchDoubleParam(name); }, "Failed to fetch double param %s: %s");
                break;
            case ParamType::Int:
                cacheParam(
                    paramCache, name, [&] { return fetchIntParam(name); }, "Failed to fetch int param %s: %s");
                break;
            case ParamType::Bool:
                cacheParam(
                    paramCache, name, [&] { return fetchBooleanParam(name); }, "Failed to fetch bool param %s: %s");
                break;
            case ParamType::String:
                cacheParam(
                    paramCache, name, [&] { return fetchStringParam(name); }, "Failed to fetch string param %s: %s");
                break;
            case ParamType::Choice:
                cacheParam(
                    paramCache, name, [&] { return fetchChoiceParam(name); }, "Failed to fetch choice param %s: %s");
                break;
            case ParamType::Color:
                cacheParam(
                    paramCache, name, [&] { return fetchRGBParam(name); }, "Failed to fetch color param %s: %s");
                break;
            case ParamType::Vec2:
                cacheParam(
                    paramCache, name, [&] { return fetchDouble2DParam(name); }, "Failed to fetch vec2 param %s: %s");
                break;
            case ParamType::Vec3:
                cacheParam(
                    paramCache, name, [&] { return fetchDouble3DParam(name); }, "Failed to fetch vec3 param %s: %s");
                break;
            case ParamType::ColorRGBA:
                cacheParam(
                    paramCache, name, [&] { return fetchRGBAParam(name); }, "Failed to fetch color_rgba param %s: %s");
                break;
            case ParamType::FilePath:
                cacheParam(
                    paramCache, name, [&] { return fetchStringParam(name); }, "Failed to fetch filepath param %s: %s");
                break;
            case ParamType::PushButton:
                cacheParam(
                    paramCache, name, [&] { return fetchPushButtonParam(name); },
                    "Failed to fetch pushbutton param %s: %s");
                break;
            // Curve and Unknown parameters are never fetched, so they get no cache entry here.
            case ParamType::Curve:
            case ParamType::Unknown:
                logger().logMessage(LOG_ERROR, "Unsupported parameter type: %s", def.type.c_str());
                break;
        }
    }

    // Framework preset controls.
    for (const char* choice : {"preset_list", "factory_preset_list"}) {
        const std::string name = choice;
        // The same catch-all pattern as cacheParam, written out so the log names the control.
        try {
            if (OFX::ChoiceParam* param = fetchChoiceParam(name)) paramCache[name] = param;
        } catch (const std::exception& e) {
            logger().logMessage(LOG_ERROR, "Failed to fetch %s: %s", choice, e.what());
        } catch (...) {
            logger().logMessage(LOG_ERROR, "Failed to fetch %s: %s", choice, "unknown exception");
        }
    }
    try {
        // preset_name is fetched on its own so that both a success and a null handle are logged.
        if (OFX::StringParam* param = fetchStringParam("preset_name")) {
            paramCache["preset_name"] = param;
            logger().logMessage(LOG_INFO, "Successfully fetched preset_name parameter");
        } else {
            logger().logMessage(LOG_ERROR, "fetchStringParam('preset_name') returned null");
        }
    } catch (const std::exception& e) {
        logger().logMessage(LOG_ERROR, "Failed to fetch preset_name: %s", e.what());
    } catch (...) {
        logger().logMessage(LOG_ERROR, "Failed to fetch preset_name: %s", "unknown exception");
    }
    // Failures of these buttons are logged without a level argument, unlike the LOG_ERROR calls
    // above.
    for (const char* button : {"load_preset", "delete_preset", "save_preset"}) {
        const std::string name = button;
        try {
            if (OFX::PushButtonParam* param = fetchPushButtonParam(name)) paramCache[name] = param;
        } catch (const std::exception& e) {
            logger().logMessage("Failed to fetch %s: %s", button, e.what());
        } catch (...) {
            logger().logMessage("Failed to fetch %s: %s", button, "unknown exception");
        }
    }

    // Framework audio controls, only for an audio-reactive definition; a
    // control the host does not know is skipped silently.
    if (xmlDef.hasAudioReactive()) {
        // Calls cacheParam with no failure format, so an absent control is neither cached nor
        // logged.
        auto quiet = [&](const std::string& name, auto fetch) { cacheParam(paramCache, name, fetch, nullptr); };
        quiet("audio_file", [&] { return fetchStringParam("audio_file"); });
        quiet("audio_timeline_offset", [&] { return fetchIntParam("audio_timeline_offset"); });
        quiet("audio_show_monitor", [&] { return fetchBooleanParam("audio_show_monitor"); });
        quiet("audio_mute_all", [&] { return fetchBooleanParam("audio_mute_all"); });
        // Tap tracks are numbered 1 to 4, giving audio_tap_track_1 through audio_tap_track_4.
        for (int k = 1; k <= 4; ++k) {
            const std::string name = "audio_tap_track_" + std::to_string(k);
            quiet(name, [&] { return fetchDoubleParam(name); });
        }
        quiet("stem_model", [&] { return fetchChoiceParam("stem_model"); });
        quiet("audio_status", [&] { return fetchStringParam("audio_status"); });

        // Each slot n adds the suffix _n to every base name, so with 2 slots both audio_stem_1 and
        // audio_stem_2 are cached.
        const int slots = xmlDef.getAudioReactive().slots;
        for (int n = 1; n <= slots; ++n) {
            const std::string suffix = "_" + std::to_string(n);
            // One try covers a whole slot. A throw keeps the handles of that slot fetched so far,
            // skips the rest of the slot and moves on to the next one.
            try {
                // Null handles are skipped rather than stored, matching cacheParam.
                auto add = [&](const char* base, OFX::Param* param) {
                    if (param) paramCache[std::string(base) + suffix] = param;
                };
                for (const char* base : {"audio_stem", "audio_source", "audio_target", "audio_operator"})
                    add(base, fetchChoiceParam(base + suffix));
                for (const char* base :
                     {"audio_amplitude", "audio_offset", "audio_delay", "audio_threshold", "audio_smoothing"})
                    add(base, fetchDoubleParam(base + suffix));
                for (const char* base : {"audio_mute", "audio_autolevel"}) add(base, fetchBooleanParam(base + suffix));
                add("audio_autolevel_window", fetchDoubleParam("audio_autolevel_window" + suffix));
                add("audio_envelope", fetchBooleanParam("audio_envelope" + suffix));
                for (const char* base : {"audio_attack", "audio_decay"}) add(base, fetchDoubleParam(base + suffix));
                add("audio_spring_enable", fetchBooleanParam("audio_spring_enable" + suffix));
                for (const char* base : {"audio_spring", "audio_damping"}) add(base, fetchDoubleParam(base + suffix));
            } catch (const std::exception& e) {
                logger().logMessage(LOG_ERROR, "Failed to fetch audio slot %d params: %s", n, e.what());
            } catch (...) {
                logger().logMessage(LOG_ERROR, "Failed to fetch audio slot %d params: %s", n, "unknown exception");
            }
        }
        logger().logMessage(LOG_INFO, "Fetched audio reactive params (%d slots)", slots);
    }

    // The count includes the framework controls and any handles kept from an earlier fetch.
    logger().logMessage("Fetched %d parameters (including framework params)", static_cast<int>(paramCache.size()));
}

// Copies the handle under the lock and releases the lock before the host read, so a slow host call
// never holds instanceMutex. A missing name and any throw both give a default ParameterValue.
ParameterValue GenericEffect::getParameterValue(const std::string& name, double time) {
    OFX::Param* param = nullptr;
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        auto it = paramCache.find(name);
        if (it != paramCache.end()) param = it->second;
    }
    if (!param) {
        logger().logMessage(LOG_ERROR, "Parameter %s not found", name.c_str());
        return ParameterValue();
    }

    // A cached name that the definition does not know throws out_of_range.
    const XMLEffectDefinition::ParameterDef& def = xmlDef.getParameter(name);

    try {
        return readParameter(param, def, time);
    } catch (const std::exception& e) {
        logger().logMessage(LOG_ERROR, "Failed to read parameter %s: %s", name.c_str(), e.what());
    } catch (...) {
        logger().logMessage(LOG_ERROR, "Failed to read parameter %s: %s", name.c_str(), "unknown exception");
    }
    return ParameterValue();
}

namespace {

// The host value of one cached parameter by its definition type. Handles
// were fetched by this same type, so the casts hold; a host handing back
// another class yields the default value, never a bad cast.
ParameterValue readParameter(OFX::Param* param, const XMLEffectDefinition::ParameterDef& def, double time) {
    // Each case casts to the class its fetch used. A failed cast breaks out of the switch to the
    // mismatch message at the end.
    switch (def.kind) {
        case ParamType::Double:
        case ParamType::Float:
            if (auto* p = dynamic_cast<OFX::DoubleParam*>(param)) return ParameterValue(p->getValueAtTime(time));
            break;
        case ParamType::Int:
            if (auto* p = dynamic_cast<OFX::IntParam*>(param)) return ParameterValue(p->getValueAtTime(time));
            break;
        case ParamType::Choice:
            if (auto* p = dynamic_cast<OFX::ChoiceParam*>(param)) {
                int index = 0;
                // A choice value is the index of the selected option, not its label.
                p->getValueAtTime(time, index);
                return ParameterValue(index);
            }
            break;
        case ParamType::Bool:
            if (auto* p = dynamic_cast<OFX::BooleanParam*>(param))
                return ParameterValue(static_cast<bool>(p->getValueAtTime(time)));
            break;
        case ParamType::String:
            if (auto* p = dynamic_cast<OFX::StringParam*>(param)) {
                std::string value;
                p->getValueAtTime(time, value);
                return ParameterValue(value);
            }
            break;
        case ParamType::Vec2:
            if (auto* p = dynamic_cast<OFX::Double2DParam*>(param)) {
                double x = 0, y = 0;
                p->getValueAtTime(time, x, y);
                return ParameterValue(x, y);
            }
            break;
        case ParamType::Vec3:
            if (auto* p = dynamic_cast<OFX::Double3DParam*>(param)) {
                double x = 0, y = 0, z = 0;
                p->getValueAtTime(time, x, y, z);
                return ParameterValue(x, y, z);
            }
            break;
        case ParamType::Color:
            if (auto* p = dynamic_cast<OFX::RGBParam*>(param)) {
                double r = 0, g = 0, b = 0;
                p->getValueAtTime(time, r, g, b);
                return ParameterValue(r, g, b);
            }
            break;
        case ParamType::ColorRGBA:
            if (auto* p = dynamic_cast<OFX::RGBAParam*>(param)) {
                double r = 0, g = 0, b = 0, a = 0;
                p->getValueAtTime(time, r, g, b, a);
                return ParameterValue(r, g, b, a);
            }
            break;
        // These kinds are rejected before any cast. FilePath and PushButton handles can sit in the
        // cache but yield no value here.
        case ParamType::FilePath:
        case ParamType::PushButton:
        case ParamType::Curve:
        case ParamType::Unknown:
            logger().logMessage(LOG_ERROR, "Unsupported parameter type: %s", def.type.c_str());
            return ParameterValue();
    }
    // Reached only when the handle's class differs from the definition kind.
    logger().logMessage(LOG_ERROR, "Parameter %s is not a %s parameter on this host", def.name.c_str(),
                        def.type.c_str());
    return ParameterValue();
}

}  // namespace

// Reads a count with a floor of 1: a missing handle, a parameter that is neither int nor double, a
// throw, or a value below 1 all yield 1. Unlike getParameterValue, the lock stays held through the
// host read.
int GenericEffect::getIntParameter(const std::string& name, double time) {
    std::lock_guard<std::mutex> lock(instanceMutex);
    auto it = paramCache.find(name);
    if (it == paramCache.end() || !it->second) {
        logger().logMessage(LOG_ERROR, "Dynamic execution parameter not found: %s, defaulting to 1", name.c_str());
        return 1;
    }
    int value = 1;
    try {
        if (auto* intParam = dynamic_cast<OFX::IntParam*>(it->second)) {
            value = intParam->getValueAtTime(time);
        } else if (auto* doubleParam = dynamic_cast<OFX::DoubleParam*>(it->second)) {
            const double d = doubleParam->getValueAtTime(time);
            value = ParameterValue(d).asInt();
            logger().logMessage("Parameter %s is double/float (%.2f), converting to int (%d)", name.c_str(), d, value);
        } else {
            logger().logMessage(LOG_ERROR, "Parameter %s is not int/float/double type, defaulting to 1", name.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        logger().logMessage(LOG_ERROR, "Failed to read parameter %s: %s", name.c_str(), e.what());
        return 1;
    } catch (...) {
        logger().logMessage(LOG_ERROR, "Failed to read parameter %s: %s", name.c_str(), "unknown exception");
        return 1;
    }
    // For example, a host value of 0 or -3 is returned as 1, and 4 is returned as 4.
    if (value < 1) {
        logger().logMessage("Parameter %s has value %d < 1, clamping to 1", name.c_str(), value);
        value = 1;
    }
    return value;
}
