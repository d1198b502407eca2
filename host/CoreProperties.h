// The strict host profile: the properties every standard host must know (the
// core set, with their types and dimensions) and the suites a host may leave
// out. Under the strict profile ofxhost answers "unknown" for any property
// outside the core set and offers none of the optional suites.
#pragma once

#include <string>
#include <vector>

#include "host/PropertySet.h"

namespace ofxhost {

struct CoreProperty {
    const char* name;
    bool typed;  // false: the type follows the parameter (defaults, ranges)
    PropType type;
    int dimension;  // -1: any dimension
};

// The core property of that name, null when the name is outside the core set.
// Per-clip names of the clip-preferences action ("OfxImageClipPropDepth_" +
// clip name and its siblings) are matched by their prefix.
const CoreProperty* findCoreProperty(const std::string& name);

// Every core property, in table order (for the help text).
std::vector<const CoreProperty*> coreProperties();

// Suites a host need not offer ("NAME" or "NAME/VERSION" for one version).
bool isOptionalSuite(const std::string& name, int version);
std::vector<std::string> optionalSuiteNames();

// The help paragraph listing the core set and the optional suites.
std::string strictProfileHelp();

}  // namespace ofxhost
