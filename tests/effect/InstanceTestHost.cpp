/*
 * Builds a host from the given name and CUDA choice, then loads and describes one bundle into
 * plugin, leaving plugin null and error set when that fails. makeInstance describes the requested
 * context before first use and sizes the new instance's project, and setParam finds a parameter by
 * name on a live instance and sets it from text at time 0.
 */
#include "InstanceTestHost.h"

#include "host/ParamValue.h"

InstanceTestHost::InstanceTestHost(const std::string& bundleDir, const std::string& hostName, bool cuda) {
    ofxhost::HostOptions options;
    options.name = hostName;
    options.cuda = cuda;
    host = std::make_unique<ofxhost::Host>(options);
    plugin = testsupport::loadAndDescribe(*host, binary, bundleDir, error);
}

InstanceTestHost::~InstanceTestHost() {
    if (plugin) plugin->unload();
    plugin.reset();
}

std::unique_ptr<ofxhost::Instance> InstanceTestHost::makeInstance(const std::string& context, int width, int height) {
    // Returns null when loading failed or the context cannot be described; in the second case
    // error holds the reason.
    if (!plugin || !testsupport::ensureContextDescribed(*plugin, context, error)) return nullptr;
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
