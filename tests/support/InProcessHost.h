#pragma once
// The part every in-process test host shares: one bundle loaded through the
// ofxhost library (dlopen and the two entry points, as any host does) and
// described, and the plug-in's log file.

#include <memory>
#include <string>

#include "host/Bundle.h"
#include "host/Host.h"
#include "host/Plugin.h"

namespace testsupport {

// Loads the first plug-in of the bundle into binary and runs its load and
// describe actions; null with error set when any step fails.
std::unique_ptr<ofxhost::Plugin> loadAndDescribe(ofxhost::Host& host, ofxhost::LoadedBinary& binary,
                                                 const std::string& bundleDir, std::string& error);

// Describes the context once; false with error set when that fails.
bool ensureContextDescribed(ofxhost::Plugin& plugin, const std::string& context, std::string& error);

}  // namespace testsupport

// The plug-in's log file for a bundle name.
std::string pluginLogPath(const std::string& effectName);
// Whole text of a file ("" when it cannot be read).
std::string readTextFile(const std::string& path);
