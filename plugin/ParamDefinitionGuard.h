#pragma once
// Every parameter the plug-in defines goes through these checks, so that a
// definition parameter whose name is already taken (by another definition
// parameter, a generated group or a framework control) fails the
// description with its name instead of silently sharing or losing a
// descriptor.

#include <stdexcept>
#include <string>

#include "ofxsImageEffect.h"

// Throws std::runtime_error naming the parameter when name is already defined
// on desc.
inline void requireUnusedParamName(const OFX::ParamSetDescriptor& desc, const std::string& name) {
    if (desc.getParamDescriptor(name) != nullptr) {
        throw std::runtime_error("Parameter name '" + name +
                                 "' is used twice (clashes with another parameter, group or framework control)");
    }
}

// The descriptor the host handed back; throws naming the parameter when it
// refused to define it.
template <class Descriptor>
Descriptor& requireDescriptor(Descriptor* descriptor, const std::string& name) {
    if (descriptor == nullptr) {
        throw std::runtime_error("The host refused to define parameter '" + name + "'");
    }
    return *descriptor;
}

// Defines a new parameter through desc's define call for its kind, e.g.
//   auto& p = defineNewParam(desc, name, &OFX::ParamSetDescriptor::defineDoubleParam);
template <class Descriptor>
Descriptor& defineNewParam(OFX::ParamSetDescriptor& desc, const std::string& name,
                           Descriptor* (OFX::ParamSetDescriptor::*define)(const std::string&)) {
    requireUnusedParamName(desc, name);
    return requireDescriptor((desc.*define)(name), name);
}
