#include "plugin/XMLParameterManager.h"

#include <cmath>
#include <exception>
#include <iostream>

#include "plugin/Logger.h"
#include "plugin/NumericConversion.h"
#include "plugin/ParamDefinitionGuard.h"

namespace {

using ParameterDef = XMLEffectDefinition::ParameterDef;

template <class Descriptor>
Descriptor& defineLabelled(OFX::ImageEffectDescriptor& desc, const ParameterDef& param,
                           Descriptor* (OFX::ParamSetDescriptor::*define)(const std::string&)) {
    Descriptor& p = defineNewParam(desc, param.name, define);
    p.setLabels(param.label, param.label, param.label);
    return p;
}

// Default and range of one dimension of a vector parameter.
struct Dimension {
    double defaultValue = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
};

void applyComponent(const XMLEffectDefinition::ParameterComponentDef& component, Dimension& dim) {
    dim.defaultValue = component.defaultValue;
    dim.minValue = component.minValue;
    dim.maxValue = component.maxValue;
}

bool hostSupportsParametricParams() {
    const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription();
    return host != nullptr && host->supportsParametricParameter;
}

}  // namespace

void XMLParameterManager::applyResolutionDependency(OFX::ParamDescriptor& param, const std::string& resDependent,
                                                    const std::string& hint) {
    std::string text = hint;
    if (resDependent == "width") {
        text += " (width-dependent)";
    } else if (resDependent == "height") {
        text += " (height-dependent)";
    } else if (resDependent == "xy") {
        text += " (dimension-dependent)";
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
    p.setRange(param.minValue, param.maxValue);
    p.setDisplayRange(param.displayMin, param.displayMax);
    p.setDefault(param.defaultValue);
    p.setIncrement(param.increment);
    if (param.increment > 0) p.setDigits(digitsForIncrement(param.increment));
    applyResolutionDependency(p, param.resDependent, param.hint);
    return &p;
}

OFX::IntParamDescriptor* XMLParameterManager::createIntParam(const ParameterDef& param,
                                                             OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineIntParam);
    p.setRange(truncateToInt(param.minValue), truncateToInt(param.maxValue));
    p.setDisplayRange(truncateToInt(param.displayMin), truncateToInt(param.displayMax));
    p.setDefault(truncateToInt(param.defaultValue));
    applyResolutionDependency(p, param.resDependent, param.hint);
    return &p;
}

OFX::BooleanParamDescriptor* XMLParameterManager::createBooleanParam(const ParameterDef& param,
                                                                     OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineBooleanParam);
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
    p.setDefault(choiceIndex(param.defaultValue, static_cast<int>(param.options.size())));
    return &p;
}

OFX::RGBParamDescriptor* XMLParameterManager::createColorParam(const ParameterDef& param,
                                                               OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineRGBParam);
    p.setHint(param.hint);
    double rgb[3] = {0.0, 0.0, 0.0};
    for (const auto& c : param.components) {
        if (c.name == "r")
            rgb[0] = c.defaultValue;
        else if (c.name == "g")
            rgb[1] = c.defaultValue;
        else if (c.name == "b")
            rgb[2] = c.defaultValue;
    }
    p.setDefault(rgb[0], rgb[1], rgb[2]);
    return &p;
}

OFX::Double2DParamDescriptor* XMLParameterManager::createVec2Param(const ParameterDef& param,
                                                                   OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineDouble2DParam);
    p.setDoubleType(OFX::eDoubleTypePlain);
    Dimension x, y;
    for (const auto& c : param.components) {
        if (c.name == "x")
            applyComponent(c, x);
        else if (c.name == "y")
            applyComponent(c, y);
    }
    p.setRange(x.minValue, y.minValue, x.maxValue, y.maxValue);
    p.setDisplayRange(x.minValue, y.minValue, x.maxValue, y.maxValue);
    p.setDefault(x.defaultValue, y.defaultValue);
    if (!param.components.empty()) {
        const double increment = param.components.front().increment;
        p.setIncrement(increment);
        if (increment > 0) p.setDigits(digitsForIncrement(increment));
    }
    applyResolutionDependency(p, param.resDependent, param.hint);
    return &p;
}

OFX::Double3DParamDescriptor* XMLParameterManager::createVec3Param(const ParameterDef& param,
                                                                   OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineDouble3DParam);
    Dimension x, y, z;
    for (const auto& c : param.components) {
        if (c.name == "x")
            applyComponent(c, x);
        else if (c.name == "y")
            applyComponent(c, y);
        else if (c.name == "z")
            applyComponent(c, z);
    }
    p.setRange(x.minValue, y.minValue, z.minValue, x.maxValue, y.maxValue, z.maxValue);
    p.setDisplayRange(x.minValue, y.minValue, z.minValue, x.maxValue, y.maxValue, z.maxValue);
    p.setDefault(x.defaultValue, y.defaultValue, z.defaultValue);
    applyResolutionDependency(p, param.resDependent, param.hint);
    return &p;
}

OFX::RGBAParamDescriptor* XMLParameterManager::createColorRGBAParam(const ParameterDef& param,
                                                                    OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineRGBAParam);
    p.setHint(param.hint);
    double rgba[4] = {0.0, 0.0, 0.0, 1.0};
    for (const auto& c : param.components) {
        if (c.name == "r")
            rgba[0] = c.defaultValue;
        else if (c.name == "g")
            rgba[1] = c.defaultValue;
        else if (c.name == "b")
            rgba[2] = c.defaultValue;
        else if (c.name == "a")
            rgba[3] = c.defaultValue;
    }
    p.setDefault(rgba[0], rgba[1], rgba[2], rgba[3]);
    return &p;
}

OFX::StringParamDescriptor* XMLParameterManager::createStringParam(const ParameterDef& param,
                                                                   OFX::ImageEffectDescriptor& desc) {
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineStringParam);
    p.setHint(param.hint);
    p.setDefault(param.defaultString);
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
    if (!hostSupportsParametricParams()) {
        Logger::getInstance().logMessage(
            LOG_ERROR, "Curve parameter '%s' skipped: the host does not support parametric parameters",
            param.name.c_str());
        return nullptr;
    }
    auto& p = defineLabelled(desc, param, &OFX::ParamSetDescriptor::defineParametricParam);
    p.setHint(param.hint);
    p.setRange(0.0, 1.0);
    p.setDimension(1);

    struct Point {
        double x, y;
    };
    static const Point linear[] = {{0.0, 0.0}, {1.0, 1.0}};
    static const Point easeIn[] = {{0.0, 0.0}, {0.5, 0.25}, {1.0, 1.0}};
    static const Point easeOut[] = {{0.0, 0.0}, {0.5, 0.75}, {1.0, 1.0}};
    static const Point easeInOut[] = {{0.0, 0.0}, {0.25, 0.1}, {0.5, 0.5}, {0.75, 0.9}, {1.0, 1.0}};

    const Point* begin = linear;
    const Point* end = linear + 2;
    if (param.defaultShape == "ease_in") {
        begin = easeIn;
        end = easeIn + 3;
    } else if (param.defaultShape == "ease_out") {
        begin = easeOut;
        end = easeOut + 3;
    } else if (param.defaultShape == "ease_in_out") {
        begin = easeInOut;
        end = easeInOut + 5;
    }
    for (const Point* pt = begin; pt != end; ++pt) p.addControlPoint(0, 0.0, pt->x, pt->y, false);
    return &p;
}

OFX::ParamDescriptor* XMLParameterManager::createByType(const ParameterDef& param, OFX::ImageEffectDescriptor& desc,
                                                        bool& supported) {
    supported = true;
    const std::string& type = param.type;
    if (type == "double" || type == "float") return createDoubleParam(param, desc);
    if (type == "int") return createIntParam(param, desc);
    if (type == "bool") return createBooleanParam(param, desc);
    if (type == "choice") return createChoiceParam(param, desc);
    if (type == "color") return createColorParam(param, desc);
    if (type == "vec2") return createVec2Param(param, desc);
    if (type == "vec3") return createVec3Param(param, desc);
    if (type == "color_rgba") return createColorRGBAParam(param, desc);
    if (type == "string") return createStringParam(param, desc);
    if (type == "filepath") return createFilePathParam(param, desc);
    if (type == "pushbutton") return createPushButtonParam(param, desc);
    if (type == "curve") return createCurveParam(param, desc);
    supported = false;
    return nullptr;
}

bool XMLParameterManager::createParameters(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc,
                                           PageMap& pages) {
    Logger& log = Logger::getInstance();
    log.logMessage(LOG_INFO, "XMLParameterManager::createParameters called");
    try {
        if (pages.empty()) pages["Main"] = createPage("Main", desc);
        for (const auto& param : definition.getParameters()) {
            bool supported = true;
            createByType(param, desc, supported);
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
    const ParameterDef& param = definition.getParameter(paramName);
    bool supported = true;
    OFX::ParamDescriptor* created = createByType(param, desc, supported);
    if (!supported) {
        Logger::getInstance().logMessage(LOG_ERROR, "Unsupported parameter type '%s' for param '%s'",
                                         param.type.c_str(), param.name.c_str());
    }
    return created;
}
