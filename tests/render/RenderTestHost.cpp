/*
 * Wraps one in-process host and its loaded plugin for tests. The constructor loads and describes
 * the bundle, makeInstance creates instances at a chosen project size, setParam stores a parameter
 * from text and announces it as a user edit, and renderFrame renders one frame. Failures come back
 * as a null or false result with the error member filled in.
 */
#include "RenderTestHost.h"

#include "host/ParamValue.h"
#include "ofxImageEffect.h"

RenderTestHost::RenderTestHost(const std::string& bundleDir, ofxhost::HostOptions options) {
    host = std::make_unique<ofxhost::Host>(options);
    // ok() is true only when this returns a plugin; the binary member is passed along with the
    // bundle directory.
    plugin = testsupport::loadAndDescribe(*host, binary, bundleDir, error);
}

// The plugin is reset first; the other members are then destroyed in reverse declaration order, so
// binary goes before host.
RenderTestHost::~RenderTestHost() {
    if (plugin) plugin->unload();
    plugin.reset();
}

std::unique_ptr<ofxhost::Instance> RenderTestHost::makeInstance(int width, int height, const std::string& context) {
    // The context must be described before an instance of it can be built; on failure error has
    // already been filled in.
    if (!plugin || !testsupport::ensureContextDescribed(*plugin, context, error)) return nullptr;
    auto instance = std::make_unique<ofxhost::Instance>(*plugin, context);
    // Set before create() so the create action already runs with this project size.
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
    // The value is parsed and stored at time 0; on a bad value error is filled in and no change is
    // announced.
    if (!ofxhost::setParamFromText(*param, value, 0.0, error)) return false;
    // The change is announced only after the value is stored, as a user edit at time 0.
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
