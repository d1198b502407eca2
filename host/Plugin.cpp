/*
 * Wraps one OfxPlugin and drives its main entry through the standard actions, keeping the
 * descriptors they fill in. load passes the host structure to setHost under a guard, then sends
 * the load action. describe builds a fresh descriptor from the effect defaults. describeInContext
 * starts each context descriptor from that descriptor's properties when describe ran first, else
 * from the defaults. Both descriptor kinds get the host's rejected-property list, and unload
 * reaches the plug-in only after a successful load.
 */
#include "host/Plugin.h"

#include <algorithm>

#include "host/Host.h"
#include "ofxImageEffect.h"

namespace ofxhost {

Plugin::Plugin(Host& host, OfxPlugin* plugin, std::string bundlePath)
    : host_(host), plugin_(plugin), bundlePath_(std::move(bundlePath)) {}

Plugin::~Plugin() = default;

bool Plugin::isImageEffect() const {
    return plugin_->pluginApi && std::string(plugin_->pluginApi) == kOfxImageEffectPluginApi &&
           plugin_->apiVersion >= 1;
}

ActionResult Plugin::load() {
    std::string error;
    ActionResult r;
    // If setHost throws, the load action is never sent and loaded_ stays false, so unload will not
    // call the plug-in.
    if (!callGuarded(
            "setHost", [&] { plugin_->setHost(host_.ofxHost()); }, error)) {
        r.threw = true;
        r.error = error;
        return r;
    }
    r = callAction(plugin_->mainEntry, kOfxActionLoad, nullptr, nullptr, nullptr);
    loaded_ = r.ok();
    return r;
}

ActionResult Plugin::describe() {
    // Replaces and destroys any earlier descriptor, so pointers from a previous descriptor() call
    // no longer refer to a live object.
    descriptor_ = std::make_unique<EffectObject>(EffectRole::PluginDescriptor, "");
    defineEffectDefaults(descriptor_->props, bundlePath_);
    descriptor_->props.setRejected(&host_.options().rejected);
    return callAction(plugin_->mainEntry, kOfxActionDescribe, descriptor_.get(), nullptr, nullptr);
}

ActionResult Plugin::describeInContext(const std::string& context) {
    auto d = std::make_unique<EffectObject>(EffectRole::ContextDescriptor, context);
    if (descriptor_)
        d->props.copyFrom(descriptor_->props);
    else
        defineEffectDefaults(d->props, bundlePath_);
    // Defined after the copy so the context value overrides anything copied, read-only with
    // dimension 1.
    d->props.defineString(kOfxImageEffectPropContext, {context}, true, 1);
    d->props.setRejected(&host_.options().rejected);
    PropertySet in("inArgs");
    in.defineString(kOfxImageEffectPropContext, {context}, true, 1);
    EffectObject* raw = d.get();
    // Describing the same context again replaces and destroys the earlier context descriptor.
    contexts_[context] = std::move(d);
    return callAction(plugin_->mainEntry, kOfxImageEffectActionDescribeInContext, raw,
                      reinterpret_cast<OfxPropertySetHandle>(&in), nullptr);
}

ActionResult Plugin::unload() {
    if (!loaded_) return ActionResult{kOfxStatOK, false, ""};
    // Cleared before the call, so a second unload is a no-op even when this one fails.
    loaded_ = false;
    return callAction(plugin_->mainEntry, kOfxActionUnload, nullptr, nullptr, nullptr);
}

EffectObject* Plugin::contextDescriptor(const std::string& context) {
    auto it = contexts_.find(context);
    return it == contexts_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Plugin::supportedContexts() const {
    return descriptor_ ? descriptor_->props.getStrings(kOfxImageEffectPropSupportedContexts)
                       : std::vector<std::string>{};
}

std::string Plugin::defaultContext() const {
    // Supported {general, filter} gives filter; {generator} gives generator; with nothing
    // described the result is an empty string.
    const auto contexts = supportedContexts();
    for (const char* preferred : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral})
        if (std::find(contexts.begin(), contexts.end(), preferred) != contexts.end()) return preferred;
    return contexts.empty() ? std::string() : contexts.front();
}

OfxPluginEntryPoint* Plugin::overlayEntry() const {
    if (!descriptor_) return nullptr;
    return reinterpret_cast<OfxPluginEntryPoint*>(
        descriptor_->props.getPointer(kOfxImageEffectPluginPropOverlayInteractV1));
}

}  // namespace ofxhost
