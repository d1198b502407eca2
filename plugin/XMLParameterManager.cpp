/*
 * Builds host parameter descriptors from the definition's parameters. createByType dispatches on
 * the declared kind to one creator per type. Each creator defines its parameter through
 * defineLabelled, which sets all three labels to the definition label, and then sets range,
 * default and hint. Vector and colour creators place each component by its channel into a fixed
 * layout, so components may come in any order and missing ones keep fallback values.
 * createParameters creates every parameter in definition order, and createSingleParam creates one
 * by name.
 */
#include "plugin/XMLParameterManager.h"

#include <cmath>
#include <exception>
#include <iostream>

#include "core/Logger.h"
#include "plugin/NumericConversion.h"
#include "plugin/ParamDefinitionGuard.h"

namespace {

using ParameterDef = XMLEffectDefinition::ParameterDef;

// Every creator goes through here, so a parameter's short, medium and long labels are all the
// definition label; define selects which descriptor type the param set makes.
template <class Descriptor>
Descriptor& defineLabelled(OFX::ImageEffectDescriptor& desc, const ParameterDef& param,
                           Descriptor* (OFX::ParamSetDescriptor::*define)(const std::string&)) {
    Descriptor& p = defineNewParam(desc, param.name, define);
    p.setLabels(param.label, param.label, param.label);
    return p;
}

// Default and range of one dimension of a vector parameter.
struct Dimension {
    // Fallbacks for a dimension the definition does not list: default 0, range 0 to 1.
    double defaultValue = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
};

// Copies only the default and the range. A component's increment is read separately, and only by
// createVec2Param, from the first component.
void applyComponent(const XMLEffectDefinition::ParameterComponentDef& component, Dimension& dim) {
    dim.defaultValue = component.defaultValue;
    dim.minValue = component.minValue;
    dim.maxValue = component.maxValue;
}

// The channels of each component layout, in value order.
constexpr ComponentChannel RGB_CHANNELS[] = {ComponentChannel::R, ComponentChannel::G, ComponentChannel::B};
// Alpha is the fourth slot, so an RGBA default array indexes the same way.
constexpr ComponentChannel RGBA_CHANNELS[] = {ComponentChannel::R, ComponentChannel::G, ComponentChannel::B,
                                              ComponentChannel::A};
constexpr ComponentChannel XY_CHANNELS[] = {ComponentChannel::X, ComponentChannel::Y};
constexpr ComponentChannel XYZ_CHANNELS[] = {ComponentChannel::X, ComponentChannel::Y, ComponentChannel::Z};

// Where a component goes in a layout; -1 for a channel the layout lacks.
template <std::size_t N>
int channelSlot(ComponentChannel channel, const ComponentChannel (&layout)[N]) {
    // A linear search over at most four channels. Example: B in RGBA_CHANNELS gives 2, while X in
    // RGB_CHANNELS gives -1, and the caller then drops that component.
    for (std::size_t i = 0; i < N; ++i) {
        if (layout[i] == channel) return static_cast<int>(i);
    }
    return -1;
}

bool hostSupportsParametricParams() {
    // A null host description counts as no support.
    const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription();
    return host != nullptr && host->supportsParametricParameter;
}

}  // namespace

void XMLParameterManager::applyResolutionDependency(OFX::ParamDescriptor& param, ResolutionDependency resolution,
                                                    const std::string& hint) {
    // The hint is copied so the suffix does not change the definition's text. Example: hint "Blur
    // radius" with Width becomes "Blur radius (width-dependent)". None and Unknown set the hint
    // unchanged.
    std::string text = hint;
    switch (resolution) {
        case ResolutionDependency::Width:
            text += " (width-dependent)";
            break;
        case ResolutionDependency::Height:
            text += " (height-dependent)";
            break;
        case ResolutionDependency::XY:
            text += " (dimension-dependent)";
            break;
        case ResolutionDependency::None:
        case ResolutionDependency::Unknown:
            break;
    }
    param.setHint(text);
}

OFX::PageParamDescriptor* XMLParameterManager::createPage(const std::string& pageName,
                                                          OFX::ImageEffectDescriptor& desc) {
    OFX::PageParamDescriptor& page = defineNewParam(desc, pageName, &OFX::ParamSetDescriptor::definePageParam);
    page.setLabels(pageName, pageName, pageName);
    return &page;
}

OFX::DoubleParamDescriptor* XMLParameterManager::createDoubleParam(const ParameterDef& param,
                                                                   OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineDoubleParam);
    // Hard range and display range are set separately, so the slider can cover less than the
    // allowed values.
    p.setRange(param.minValue, param.maxValue);
    p.setDisplayRange(param.displayMin, param.displayMax);
    p.setDefault(param.defaultValue);
    p.setIncrement(param.increment);
    // Digits are set only for a positive increment; with zero or a negative increment the
    // descriptor keeps its existing digit count.
    if (param.increment > 0) p.setDigits(digitsForIncrement(param.increment));
    applyResolutionDependency(p, param.resolution, param.hint);
    return &p;
}

OFX::IntParamDescriptor* XMLParameterManager::createIntParam(const ParameterDef& param,
                                                             OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineIntParam);
    // Range, display range and default come from the same double fields the double creator uses,
    // each converted by truncateToInt.
    p.setRange(truncateToInt(param.minValue), truncateToInt(param.maxValue));
    p.setDisplayRange(truncateToInt(param.displayMin), truncateToInt(param.displayMax));
    p.setDefault(truncateToInt(param.defaultValue));
    applyResolutionDependency(p, param.resolution, param.hint);
    return &p;
}

OFX::BooleanParamDescriptor* XMLParameterManager::createBooleanParam(const ParameterDef& param,
                                                                     OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineBooleanParam);
    // Unlike the numeric and vector creators, booleans, choices, colours, strings and buttons take
    // the hint as is, with no resolution suffix.
    p.setHint(param.hint);
    p.setDefault(param.defaultBool);
    return &p;
}

OFX::ChoiceParamDescriptor* XMLParameterManager::createChoiceParam(const ParameterDef& param,
                                                                   OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineChoiceParam);
    p.setHint(param.hint);
    // The host sees positions; an option's value text stays in the definition.
    for (const auto& option : param.options) p.appendOption(option.label, option.label);
    // choiceIndex maps the numeric default to an option position using the option count; with no
    // options that count is 0.
    p.setDefault(choiceIndex(param.defaultValue, static_cast<int>(param.options.size())));
    return &p;
}

OFX::RGBParamDescriptor* XMLParameterManager::createColorParam(const ParameterDef& param,
                                                               OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineRGBParam);
    p.setHint(param.hint);
    // Channels the definition omits default to 0, and a component whose channel is not R, G or B
    // (such as A) is ignored. Example: components B=0.5 then R=1 give the default (1, 0, 0.5).
    double rgb[3] = {0.0, 0.0, 0.0};
    for (const auto& c : param.components) {
        const int slot = channelSlot(c.channel, RGB_CHANNELS);
        if (slot >= 0) rgb[slot] = c.defaultValue;
    }
    p.setDefault(rgb[0], rgb[1], rgb[2]);
    return &p;
}

OFX::Double2DParamDescriptor* XMLParameterManager::createVec2Param(const ParameterDef& param,
                                                                   OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineDouble2DParam);
    // The plain double type gives the two values no coordinate meaning for the host.
    p.setDoubleType(OFX::eDoubleTypePlain);
    Dimension x, y;
    Dimension* const dims[] = {&x, &y};
    for (const auto& c : param.components) {
        const int slot = channelSlot(c.channel, XY_CHANNELS);
        if (slot >= 0) applyComponent(c, *dims[slot]);
    }
    // Here the display range equals the hard range, unlike the scalar double parameter, which has
    // its own display bounds.
    p.setRange(x.minValue, y.minValue, x.maxValue, y.maxValue);
    p.setDisplayRange(x.minValue, y.minValue, x.maxValue, y.maxValue);
    p.setDefault(x.defaultValue, y.defaultValue);
    if (!param.components.empty()) {
        // Only the first listed component's increment is used, for both dimensions, whatever
        // channel that component is.
        const double increment = param.components.front().increment;
        p.setIncrement(increment);
        if (increment > 0) p.setDigits(digitsForIncrement(increment));
    }
    applyResolutionDependency(p, param.resolution, param.hint);
    return &p;
}

OFX::Double3DParamDescriptor* XMLParameterManager::createVec3Param(const ParameterDef& param,
                                                                   OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineDouble3DParam);
    // Unlike Vec2, no double type, increment or digits are set for three dimensions.
    Dimension x, y, z;
    Dimension* const dims[] = {&x, &y, &z};
    for (const auto& c : param.components) {
        const int slot = channelSlot(c.channel, XYZ_CHANNELS);
        if (slot >= 0) applyComponent(c, *dims[slot]);
    }
    p.setRange(x.minValue, y.minValue, z.minValue, x.maxValue, y.maxValue, z.maxValue);
    p.setDisplayRange(x.minValue, y.minValue, z.minValue, x.maxValue, y.maxValue, z.maxValue);
    p.setDefault(x.defaultValue, y.defaultValue, z.defaultValue);
    applyResolutionDependency(p, param.resolution, param.hint);
    return &p;
}

OFX::RGBAParamDescriptor* XMLParameterManager::createColorRGBAParam(const ParameterDef& param,
                                                                    OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineRGBAParam);
    p.setHint(param.hint);
    // Alpha defaults to 1, so an RGBA colour listing only R, G and B components is opaque.
    double rgba[4] = {0.0, 0.0, 0.0, 1.0};
    for (const auto& c : param.components) {
        const int slot = channelSlot(c.channel, RGBA_CHANNELS);
        if (slot >= 0) rgba[slot] = c.defaultValue;
    }
    p.setDefault(rgba[0], rgba[1], rgba[2], rgba[3]);
    return &p;
}

OFX::StringParamDescriptor* XMLParameterManager::createStringParam(const ParameterDef& param,
                                                                   OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineStringParam);
    p.setHint(param.hint);
    p.setDefault(param.defaultString);
    // The string and file path creators build the same descriptor type; they differ only in string
    // type and the must-exist flag.
    p.setStringType(OFX::eStringTypeSingleLine);
    return &p;
}

OFX::StringParamDescriptor* XMLParameterManager::createFilePathParam(const ParameterDef& param,
                                                                     OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineStringParam);
    p.setHint(param.hint);
    p.setDefault(param.defaultString);
    p.setStringType(OFX::eStringTypeFilePath);
    p.setFilePathExists(param.mustExist);
    return &p;
}

OFX::PushButtonParamDescriptor* XMLParameterManager::createPushButtonParam(const ParameterDef& param,
                                                                           OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::definePushButtonParam);
    p.setHint(param.hint);
    return &p;
}

OFX::ParametricParamDescriptor* XMLParameterManager::createCurveParam(const ParameterDef& param,
                                                                      OFX::ImageEffectDescriptor& desc) {
    // Checked before anything is defined, so on such a host no parameter of this name exists at
    // all.
    if (!hostSupportsParametricParams()) {
        Logger::getInstance().logMessage(
            LOG_ERROR, "Curve parameter '%s' skipped: the host does not support parametric parameters",
            param.name.c_str());
        return nullptr;
    }
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineParametricParam);
    p.setHint(param.hint);
    // A single curve over 0 to 1; every control point below goes to curve 0 at time 0.
    p.setRange(0.0, 1.0);
    p.setDimension(1);

    struct Point {
        double x, y;
    };
    // Fixed point tables; every shape starts at (0,0) and ends at (1,1), with x rising through
    // each table.
    static const Point linear[] = {{0.0, 0.0}, {1.0, 1.0}};
    static const Point easeIn[] = {{0.0, 0.0}, {0.5, 0.25}, {1.0, 1.0}};
    static const Point easeOut[] = {{0.0, 0.0}, {0.5, 0.75}, {1.0, 1.0}};
    static const Point easeInOut[] = {{0.0, 0.0}, {0.25, 0.1}, {0.5, 0.5}, {0.75, 0.9}, {1.0, 1.0}};

    // Linear is the starting choice, so the Linear and Unknown shapes both get the two-point
    // straight line.
    const Point* begin = linear;
    const Point* end = linear + 2;
    switch (param.curveShape) {
        case CurveShape::EaseIn:
            begin = easeIn;
            end = easeIn + 3;
            break;
        case CurveShape::EaseOut:
            begin = easeOut;
            end = easeOut + 3;
            break;
        case CurveShape::EaseInOut:
            begin = easeInOut;
            end = easeInOut + 5;
            break;
        case CurveShape::Linear:
        case CurveShape::Unknown:
            break;
    }
    // Points are added in table order, which is ascending x.
    for (const Point* pt = begin; pt != end; ++pt) p.addControlPoint(0, 0.0, pt->x, pt->y, false);
    return &p;
}

OFX::ParamDescriptor* XMLParameterManager::createByType(const ParameterDef& param, OFX::ImageEffectDescriptor& desc,
                                                        bool& supported) {
    // supported only says whether the type is known; a known type can still give null, as
    // createCurveParam does on hosts without parametric parameters.
    supported = true;
    switch (param.kind) {
        case ParamType::Double:
        // Float is treated exactly as Double.
        case ParamType::Float:
            return createDoubleParam(param, desc);
        case ParamType::Int:
            return createIntParam(param, desc);
        case ParamType::Bool:
            return createBooleanParam(param, desc);
        case ParamType::Choice:
            return createChoiceParam(param, desc);
        case ParamType::Color:
            return createColorParam(param, desc);
        case ParamType::Vec2:
            return createVec2Param(param, desc);
        case ParamType::Vec3:
            return createVec3Param(param, desc);
        case ParamType::ColorRGBA:
            return createColorRGBAParam(param, desc);
        case ParamType::String:
            return createStringParam(param, desc);
        case ParamType::FilePath:
            return createFilePathParam(param, desc);
        case ParamType::PushButton:
            return createPushButtonParam(param, desc);
        case ParamType::Curve:
            return createCurveParam(param, desc);
        case ParamType::Unknown:
            break;
    }
    supported = false;
    return nullptr;
}

bool XMLParameterManager::createParameters(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc,
                                           PageMap& pages) {
    Logger& log = Logger::getInstance();
    log.logMessage(LOG_INFO, "XMLParameterManager::createParameters called");
    try {
        // Main is made only when the caller's map is empty. The parameters created below are not
        // parented to it here.
        if (pages.empty()) pages["Main"] = createPage("Main", desc);
        for (const auto& param : definition.getParameters()) {
            bool supported = true;
            // The returned pointer is not checked: a null from createCurveParam still counts as
            // supported, and the loop goes on.
            createByType(param, desc, supported);
            // An unsupported type goes only to standard error, not to the log, and does not make
            // the result false.
            if (!supported) std::cerr << "Warning: Unsupported parameter type: " << param.type << "\n";
        }
        log.logMessage(LOG_INFO, "XMLParameterManager::createParameters completed successfully");
        return true;
    } catch (const std::exception& e) {
        std::cerr << "Error creating parameters: " << e.what() << "\n";
        log.logMessage(LOG_ERROR, "Error creating parameters: %s", e.what());
        return false;
    }
}

OFX::ParamDescriptor* XMLParameterManager::createSingleParam(const std::string& paramName,
                                                             const XMLEffectDefinition& definition,
                                                             OFX::ImageEffectDescriptor& desc) {
    // Nothing here catches, so exceptions from the lookup or from defining the parameter reach the
    // caller.
    const ParameterDef& param = definition.getParameter(paramName);
    bool supported = true;
    OFX::ParamDescriptor* created = createByType(param, desc, supported);
    // Here an unsupported type is logged as an error, while createParameters only prints a
    // warning.
    if (!supported) {
        Logger::getInstance().logMessage(LOG_ERROR, "Unsupported parameter type '%s' for param '%s'",
                                         param.type.c_str(), param.name.c_str());
    }
    return created;
}
