/*
 * Opens a plug-in binary and takes the chosen plug-in through load and describe, keeping the host,
 * binary and plug-in that later commands use. open must succeed before chooseContext or
 * describeContext, which dereference plugin_. The destructor calls unload on any Plugin that open
 * created. Failures of the plug-in's own actions set actionFailed_, while bad paths, selectors or
 * contexts leave it false. choosePlugin resolves a selector to one plug-in, and describeFailure
 * turns a failed action into one line.
 */
#include "host/Session.h"

#include <algorithm>

#include "host/ActionCall.h"
#include "host/CommandLine.h"
#include "host/Instance.h"

namespace ofxhost {

std::string describeFailure(const std::string& what, const ActionResult& r) {
    // When the plug-in threw, the exception text is reported instead of the status.
    if (r.threw) return what + " failed: " + r.error;
    return what + " failed: " + statusName(r.status);
}

namespace {

// Majors decide first and minors only break a tie; the comparison is strict, so of two equal
// versions the one met first stays chosen (2.0 beats 1.9, 1.3 beats 1.2).
bool newer(const OfxPlugin* a, const OfxPlugin* b) {
    return a->pluginVersionMajor != b->pluginVersionMajor ? a->pluginVersionMajor > b->pluginVersionMajor
                                                          : a->pluginVersionMinor > b->pluginVersionMinor;
}

std::string versionText(const OfxPlugin* p) {
    return std::to_string(p->pluginVersionMajor) + "." + std::to_string(p->pluginVersionMinor);
}

}  // namespace

OfxPlugin* choosePlugin(const std::vector<OfxPlugin*>& plugins, const std::string& selector, std::string& error) {
    // With no plug-ins this returns null without setting error; open then writes its own "holds no
    // plug-ins" message.
    if (selector.empty()) return plugins.empty() ? nullptr : plugins.front();
    int index = -1;
    // Anything parseInt accepts as a number is taken as an index and never as an identifier.
    if (parseInt(selector, index)) {
        if (index >= 0 && index < static_cast<int>(plugins.size())) return plugins[index];
        error = "no plug-in at index " + selector;
        return nullptr;
    }
    // ID, ID@MAJOR or ID@MAJOR.MINOR: the greatest version that matches.
    const auto at = selector.rfind('@');
    const std::string id = selector.substr(0, at);
    int major = -1, minor = -1;
    if (at != std::string::npos) {
        const std::string version = selector.substr(at + 1);
        const auto dot = version.find('.');
        if (!parseInt(version.substr(0, dot), major) || major < 0 ||
            (dot != std::string::npos && (!parseInt(version.substr(dot + 1), minor) || minor < 0))) {
            error = "--plugin needs ID, ID@MAJOR or ID@MAJOR.MINOR, got " + quoteValue(selector);
            return nullptr;
        }
    }
    OfxPlugin* chosen = nullptr;
    std::string versions;
    // versions lists every version of a matching identifier, even those filtered out, so the error
    // can show what exists.
    for (OfxPlugin* p : plugins) {
        if (!p->pluginIdentifier || id != p->pluginIdentifier) continue;
        versions += (versions.empty() ? "" : ", ") + versionText(p);
        if ((major >= 0 && static_cast<int>(p->pluginVersionMajor) != major) ||
            (minor >= 0 && static_cast<int>(p->pluginVersionMinor) != minor))
            continue;
        if (!chosen || newer(p, chosen)) chosen = p;
    }
    // If the identifier exists and no version was given, the loop always chooses one, so the
    // second message is reached only when '@' was present and at is valid.
    if (!chosen)
        error = versions.empty()
                    ? "no plug-in '" + id + "'"
                    : "no version " + selector.substr(at + 1) + " of '" + id + "' (it has " + versions + ")";
    return chosen;
}

Session::~Session() {
    if (plugin_) plugin_->unload();
}

bool Session::open(const std::string& path, const std::string& selector, const HostOptions& options,
                   std::string& error) {
    // The crash reporter is installed before any plug-in code is loaded; the timeout is set only
    // when positive.
    installCrashReporter();
    if (options.timeoutSeconds > 0) setTimeout(options.timeoutSeconds);
    const std::vector<std::string> binaries = findPluginBinaries(path, error);
    if (binaries.empty()) return false;
    // Only the first binary found is opened.
    if (!binary_.open(binaries.front(), error)) return false;
    host_ = std::make_unique<Host>(options);
    if (!host_->applyOverrides(error)) return false;

    const auto& plugins = binary_.plugins();
    OfxPlugin* chosen = choosePlugin(plugins, selector, error);
    if (!chosen) {
        // choosePlugin's error gets the binary's path appended, or is replaced when the binary
        // holds no plug-ins.
        error = plugins.empty() ? binaries.front() + " holds no plug-ins" : error + " in " + binaries.front();
        return false;
    }
    // The bundle path is preferred; a bare binary with no bundle is named by its file path.
    plugin_ = std::make_unique<Plugin>(*host_, chosen,
                                       binary_.bundlePath().empty() ? binaries.front() : binary_.bundlePath());
    // A plug-in of another API is a bad argument, not an action failure, so actionFailed_ stays
    // false.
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
        // The comma expression assigns the error and then returns false.
        if (context.empty()) return error = plugin_->identifier() + " declares no contexts", false;
        return true;
    }
    context = contextFromShortName(asked);
    if (context.empty())
        return error = "unknown context '" + asked + "' (use filter, general, transition or generator)", false;
    // An unsupported context lists the supported ones by short name, such as "filter, general".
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
    // An existing descriptor means this context was already described, so repeated calls run the
    // action only once.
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
