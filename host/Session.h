// What every plug-in command starts with: a host, the loaded binary, the
// chosen plug-in, loaded and described.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/Bundle.h"
#include "host/Host.h"
#include "host/Plugin.h"

namespace ofxhost {

class Session {
  public:
    ~Session();
    // Loads PATH (bundle, binary or folder), picks the plug-in (by identifier
    // or index; the first when empty), runs load and describe. On failure the
    // error is one line, and actionFailed tells a plug-in failure apart from a
    // bad argument.
    bool open(const std::string& path, const std::string& pluginSelector, const HostOptions& options,
              std::string& error);
    bool actionFailed() const { return actionFailed_; }

    // Runs describe-in-context once per context.
    bool describeContext(const std::string& context, std::string& error);
    // The context to use: the short or full name asked for (which must be
    // supported), or the plug-in's default.
    bool chooseContext(const std::string& asked, std::string& context, std::string& error);

    Host& host() { return *host_; }
    Plugin& plugin() { return *plugin_; }
    const LoadedBinary& binary() const { return binary_; }
    ActionResult describeResult;

  private:
    std::unique_ptr<Host> host_;
    LoadedBinary binary_;
    std::unique_ptr<Plugin> plugin_;
    bool actionFailed_ = false;
};

// The plug-in a --plugin selector names among a binary's: an index, or an
// identifier with an optional version (ID@MAJOR or ID@MAJOR.MINOR), of
// which the greatest version matching is taken; the first when empty. Null
// with error when none matches.
OfxPlugin* choosePlugin(const std::vector<OfxPlugin*>& plugins, const std::string& selector, std::string& error);

// One line for a failed action: "describe failed: kOfxStatFailed" plus the
// exception text when the plug-in threw.
std::string describeFailure(const std::string& what, const ActionResult& r);

}  // namespace ofxhost
