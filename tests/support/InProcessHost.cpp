#include "InProcessHost.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "host/ActionCall.h"

namespace testsupport {

std::unique_ptr<ofxhost::Plugin> loadAndDescribe(ofxhost::Host& host, ofxhost::LoadedBinary& binary,
                                                 const std::string& bundleDir, std::string& error) {
    const std::vector<std::string> binaries = ofxhost::findPluginBinaries(bundleDir, error);
    if (binaries.empty()) return nullptr;
    if (!binary.open(binaries.front(), error)) return nullptr;
    if (binary.plugins().empty()) {
        error = "no plug-ins in " + binaries.front();
        return nullptr;
    }
    auto plugin = std::make_unique<ofxhost::Plugin>(host, binary.plugins().front(), binary.bundlePath());
    ofxhost::ActionResult r = plugin->load();
    if (!r.ok()) {
        error = "load failed: " + r.error;
        return nullptr;
    }
    r = plugin->describe();
    if (!r.ok()) {
        error = "describe failed: " + r.error;
        return nullptr;
    }
    return plugin;
}

bool ensureContextDescribed(ofxhost::Plugin& plugin, const std::string& context, std::string& error) {
    if (plugin.contextDescriptor(context)) return true;
    const ofxhost::ActionResult r = plugin.describeInContext(context);
    if (r.ok()) return true;
    error = "describe in context " + context + " failed: " + ofxhost::statusName(r.status) + " " + r.error;
    return false;
}

}  // namespace testsupport

std::string pluginLogPath(const std::string& effectName) { return "/tmp/" + effectName + "_plugin_log.txt"; }

std::string readTextFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
