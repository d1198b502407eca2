// One plug-in of a loaded binary, driven through its main entry: load,
// describe, describe-in-context and unload. Keeps the descriptors.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/ActionCall.h"
#include "host/Objects.h"
#include "ofxCore.h"

namespace ofxhost {

class Host;

class Plugin {
  public:
    Plugin(Host& host, OfxPlugin* plugin, std::string bundlePath);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Host& host() { return host_; }
    OfxPlugin* raw() const { return plugin_; }
    std::string identifier() const { return plugin_->pluginIdentifier ? plugin_->pluginIdentifier : ""; }
    const std::string& bundlePath() const { return bundlePath_; }

    // True when the plug-in is an image effect of an API this host speaks.
    bool isImageEffect() const;

    ActionResult load();
    ActionResult describe();
    ActionResult describeInContext(const std::string& context);
    ActionResult unload();

    EffectObject* descriptor() { return descriptor_.get(); }
    EffectObject* contextDescriptor(const std::string& context);
    std::vector<std::string> supportedContexts() const;
    // The context to use when none is asked for: filter, then general, then
    // the first the plug-in supports.
    std::string defaultContext() const;
    OfxPluginEntryPoint* overlayEntry() const;

  private:
    Host& host_;
    OfxPlugin* plugin_;
    std::string bundlePath_;
    bool loaded_ = false;
    std::unique_ptr<EffectObject> descriptor_;
    std::map<std::string, std::unique_ptr<EffectObject>> contexts_;
};

}  // namespace ofxhost
