#pragma once
// A host in the test process: loads one test bundle through the ofxhost
// library (dlopen and the two entry points, as any host does), describes it
// and creates instances of it.

#include <memory>
#include <string>

#include "host/Bundle.h"
#include "host/Host.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "InProcessHost.h"

struct InstanceTestHost {
    // Loads and describes the bundle; ok() tells whether that worked, error
    // why not. With cuda the host renders through CUDA with device images.
    InstanceTestHost(const std::string& bundleDir, const std::string& hostName = "ofxhost", bool cuda = false);
    ~InstanceTestHost();

    bool ok() const { return plugin != nullptr; }
    // Describes the context (once) and creates an instance in it.
    std::unique_ptr<ofxhost::Instance> makeInstance(const std::string& context, int width = 8, int height = 4);
    // Sets a parameter of a live instance from text, as --param does.
    bool setParam(ofxhost::Instance& instance, const std::string& name, const std::string& value);

    std::string error;
    std::unique_ptr<ofxhost::Host> host;
    ofxhost::LoadedBinary binary;
    std::unique_ptr<ofxhost::Plugin> plugin;
};
