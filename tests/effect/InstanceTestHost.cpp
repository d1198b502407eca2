#include "InstanceTestHost.h"

#include <fstream>
#include <sstream>

#include "host/ParamValue.h"

InstanceTestHost::InstanceTestHost(const std::string& bundleDir, const std::string& hostName, bool cuda) {
    ofxhost::HostOptions options;
    options.name = hostName;
    options.cuda = cuda;
    host = std::make_unique<ofxhost::Host>(options);
    const std::vector<std::string> binaries = ofxhost::findPluginBinaries(bundleDir, error);
    if (binaries.empty()) return;
    if (!binary.open(binaries.front(), error)) return;
    if (binary.plugins().empty()) {
        error = "no plug-ins in " + binaries.front();
        return;
    }
    auto candidate = std::make_unique<ofxhost::Plugin>(*host, binary.plugins().front(), binary.bundlePath());
    ofxhost::ActionResult r = candidate->load();
    if (!r.ok()) {
        error = "load failed: " + r.error;
        return;
    }
    r = candidate->describe();
    if (!r.ok()) {
        error = "describe failed: " + r.error;
        return;
    }
    plugin = std::move(candidate);
}

InstanceTestHost::~InstanceTestHost() {
    if (plugin) plugin->unload();
    plugin.reset();
}

std::unique_ptr<ofxhost::Instance> InstanceTestHost::makeInstance(const std::string& context, int width, int height) {
    if (!plugin) return nullptr;
    if (!plugin->contextDescriptor(context)) {
        const ofxhost::ActionResult r = plugin->describeInContext(context);
        if (!r.ok()) {
            error = "describe in context " + context + " failed: " + ofxhost::statusName(r.status) + " " + r.error;
            return nullptr;
        }
    }
    auto instance = std::make_unique<ofxhost::Instance>(*plugin, context);
    instance->setProjectSize(width, height);
    return instance;
}

bool InstanceTestHost::setParam(ofxhost::Instance& instance, const std::string& name, const std::string& value) {
    ofxhost::Param* param = instance.effect().params.find(name);
    if (!param) {
        error = "no parameter " + name;
        return false;
    }
    return ofxhost::setParamFromText(*param, value, 0.0, error);
}

std::string pluginLogPath(const std::string& effectName) { return "/tmp/" + effectName + "_plugin_log.txt"; }

std::string readTextFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
