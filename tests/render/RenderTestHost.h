#pragma once
// A host inside the test process: loads one bundle through the ofxhost
// library (dlopen and the two entry points, as any host does) with chosen
// host options, and renders frames of its instances.

#include <memory>
#include <string>

#include "host/Bundle.h"
#include "host/Host.h"
#include "host/Image.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "InProcessHost.h"

struct RenderTestHost {
    explicit RenderTestHost(const std::string& bundleDir, ofxhost::HostOptions options = {});
    ~RenderTestHost();

    bool ok() const { return plugin != nullptr; }
    // A created instance in context (filter by default), or null with error set.
    std::unique_ptr<ofxhost::Instance> makeInstance(int width, int height,
                                                    const std::string& context = "OfxImageEffectContextFilter");
    bool setParam(ofxhost::Instance& instance, const std::string& name, const std::string& value);
    static bool bindSolid(ofxhost::Instance& instance, const std::string& clip, int width, int height,
                          const ofxhost::Pixel& colour);

    std::string error;
    std::unique_ptr<ofxhost::Host> host;
    ofxhost::LoadedBinary binary;
    std::unique_ptr<ofxhost::Plugin> plugin;
};

// Renders one frame at time (full scale unless scale is given).
ofxhost::RenderOutcome renderFrame(ofxhost::Instance& instance, double time = 0.0, double scale = 1.0);
