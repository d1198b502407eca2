#include "host/Session.h"

#include <algorithm>

#include "host/ActionCall.h"
#include "host/CommandLine.h"
#include "host/Instance.h"

namespace ofxhost {

std::string describeFailure(const std::string& what, const ActionResult& r) {
    if (r.threw) return what + " failed: " + r.error;
    return what + " failed: " + statusName(r.status);
}

Session::~Session() {
    if (plugin_) plugin_->unload();
}

bool Session::open(const std::string& path, const std::string& selector, const HostOptions& options,
                   std::string& error) {
    installCrashReporter();
    if (options.timeoutSeconds > 0) setTimeout(options.timeoutSeconds);
    const std::vector<std::string> binaries = findPluginBinaries(path, error);
    if (binaries.empty()) return false;
    if (!binary_.open(binaries.front(), error)) return false;
    host_ = std::make_unique<Host>(options);
    if (!host_->applyOverrides(error)) return false;

    const auto& plugins = binary_.plugins();
    OfxPlugin* chosen = nullptr;
    int index = -1;
    if (selector.empty()) {
        if (!plugins.empty()) chosen = plugins.front();
    } else if (parseInt(selector, index)) {
        if (index >= 0 && index < static_cast<int>(plugins.size())) chosen = plugins[index];
    } else {
        for (OfxPlugin* p : plugins)
            if (selector == p->pluginIdentifier) chosen = p;
    }
    if (!chosen) {
        error = plugins.empty() ? binaries.front() + " holds no plug-ins"
                                : "no plug-in '" + selector + "' in " + binaries.front();
        return false;
    }
    plugin_ = std::make_unique<Plugin>(*host_, chosen,
                                       binary_.bundlePath().empty() ? binaries.front() : binary_.bundlePath());
    if (!plugin_->isImageEffect()) {
        error =
            std::string(chosen->pluginIdentifier) + " is not an image effect plug-in (API '" + chosen->pluginApi + "')";
        return false;
    }
    ActionResult r = plugin_->load();
    if (!r.ok()) {
        actionFailed_ = true;
        error = describeFailure("load", r);
        return false;
    }
    describeResult = plugin_->describe();
    if (!describeResult.ok()) {
        actionFailed_ = true;
        error = describeFailure("describe", describeResult);
        return false;
    }
    return true;
}

bool Session::chooseContext(const std::string& asked, std::string& context, std::string& error) {
    const std::vector<std::string> supported = plugin_->supportedContexts();
    if (asked.empty()) {
        context = plugin_->defaultContext();
        if (context.empty()) return error = plugin_->identifier() + " declares no contexts", false;
        return true;
    }
    context = contextFromShortName(asked);
    if (context.empty())
        return error = "unknown context '" + asked + "' (use filter, general, transition or generator)", false;
    if (std::find(supported.begin(), supported.end(), context) == supported.end()) {
        std::string list;
        for (const auto& s : supported) list += (list.empty() ? "" : ", ") + shortContextName(s);
        error = plugin_->identifier() + " does not support the " + shortContextName(context) +
                " context (it supports: " + list + ")";
        return false;
    }
    return true;
}

bool Session::describeContext(const std::string& context, std::string& error) {
    if (plugin_->contextDescriptor(context)) return true;
    ActionResult r = plugin_->describeInContext(context);
    if (!r.ok()) {
        actionFailed_ = true;
        error = describeFailure("describe in the " + shortContextName(context) + " context", r);
        return false;
    }
    return true;
}

}  // namespace ofxhost
