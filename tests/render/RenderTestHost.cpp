#include "RenderTestHost.h"

#include <fstream>
#include <sstream>

#include "host/ParamValue.h"
#include "ofxImageEffect.h"

RenderTestHost::RenderTestHost(const std::string& bundleDir, ofxhost::HostOptions options) {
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
    if (r.ok()) r = candidate->describe();
    if (!r.ok()) {
        error = "load/describe failed: " + r.error;
        return;
    }
    plugin = std::move(candidate);
}

RenderTestHost::~RenderTestHost() {
    if (plugin) plugin->unload();
    plugin.reset();
}

std::unique_ptr<ofxhost::Instance> RenderTestHost::makeInstance(int width, int height, const std::string& context) {
    if (!plugin) return nullptr;
    if (!plugin->contextDescriptor(context)) {
        const ofxhost::ActionResult r = plugin->describeInContext(context);
        if (!r.ok()) {
            error = "describe in context " + context + " failed: " + r.error;
            return nullptr;
        }
    }
    auto instance = std::make_unique<ofxhost::Instance>(*plugin, context);
    instance->setProjectSize(width, height);
    const ofxhost::ActionResult created = instance->create();
    if (!created.ok()) {
        error = "create failed: " + std::string(ofxhost::statusName(created.status)) + " " + created.error;
        return nullptr;
    }
    return instance;
}

bool RenderTestHost::setParam(ofxhost::Instance& instance, const std::string& name, const std::string& value) {
    ofxhost::Param* param = instance.effect().params.find(name);
    if (!param) {
        error = "no parameter " + name;
        return false;
    }
    if (!ofxhost::setParamFromText(*param, value, 0.0, error)) return false;
    instance.changeParam(name, kOfxChangeUserEdited, 0.0);
    return true;
}

bool RenderTestHost::bindSolid(ofxhost::Instance& instance, const std::string& clip, int width, int height,
                               const ofxhost::Pixel& colour) {
    return instance.bindInput(clip, std::make_shared<ofxhost::ImageBuffer>(ofxhost::makeSolid(width, height, colour)));
}

ofxhost::RenderOutcome renderFrame(ofxhost::Instance& instance, double time, double scale) {
    ofxhost::RenderRequest request;
    request.time = time;
    request.scaleX = request.scaleY = scale;
    return instance.render(request);
}

std::string pluginLogPath(const std::string& effectName) { return "/tmp/" + effectName + "_plugin_log.txt"; }

std::string readTextFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
