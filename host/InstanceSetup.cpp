/*
 * Turns command-line input settings into an instance's setup: parses CLIP=SOURCE items into a map,
 * picks a frame size from the first source that reports one, checks that layout options name real
 * clips, and binds every input clip to a loaded source. bindInputs loads sources at the instance's
 * project size, so that size should be set before it runs.
 */
#include "host/InstanceSetup.h"

#include "host/CommandLine.h"

#include "host/Host.h"
#include "host/InputSpec.h"
#include "ofxImageEffect.h"

namespace ofxhost {

bool chooseFrameSize(const std::map<std::string, std::string>& specs, int& w, int& h, std::string& error, int fallbackW,
                     int fallbackH) {
    // A size already given (both positive) wins; otherwise the specs are scanned in clip-name
    // order, since std::map sorts keys, so the first clip whose source reports a size decides.
    if (w > 0 && h > 0) return true;
    for (const auto& kv : specs) {
        int fw = 0, fh = 0;
        std::string e;
        if (fileSpecSize(kv.second, fw, fh, e)) {
            w = fw;
            h = fh;
            return true;
        }
        // A source that fails with an error stops the scan; one with no size and no error is
        // skipped, and when none is sized the fallback applies.
        if (!e.empty()) return error = e, false;
    }
    w = fallbackW;
    h = fallbackH;
    return true;
}

namespace {

// The names of the instance's clips, inputs only or all, for an error.
std::string clipNames(Instance& instance, bool inputsOnly) {
    std::string names;
    for (const auto& clip : instance.effect().clips)
        if (!inputsOnly || !clip->isOutput()) names += (names.empty() ? "" : ", ") + clip->name;
    return names.empty() ? "none" : names;
}

// False, with the error, when name is not an input clip of the instance.
bool isInputClip(Instance& instance, const std::string& name, std::string& error) {
    const Clip* c = instance.effect().findClip(name);
    if (c && !c->isOutput()) return true;
    error = "the plug-in has no input clip '" + name + "' (its inputs: " + clipNames(instance, true) + ")";
    return false;
}

}  // namespace

bool checkLayoutClips(Instance& instance, std::string& error) {
    const LayoutOptions& layout = instance.host().options().layout;
    for (const auto& bounds : layout.inputBounds) {
        if (!isInputClip(instance, bounds.first, error)) return error = "--input-bounds: " + error, false;
    }
    for (const auto& padding : layout.clipRowPadding) {
        // Unlike --input-bounds, row padding may name any clip, output included.
        if (instance.effect().findClip(padding.first)) continue;
        error = "--row-padding: the plug-in has no clip '" + padding.first +
                "' (its clips: " + clipNames(instance, false) + ")";
        return false;
    }
    return true;
}

bool bindInputs(Instance& instance, const std::map<std::string, std::string>& specs, std::string& error) {
    for (const auto& kv : specs) {
        // Every named clip is checked before anything loads, so one bad name leaves all clips
        // unbound.
        if (!isInputClip(instance, kv.first, error)) return false;
    }
    for (const auto& c : instance.effect().clips) {
        if (c->isOutput()) continue;
        auto it = specs.find(c->name);
        const bool optional = c->props.getInt(kOfxImageClipPropOptional, 0, 0) != 0;
        // Clips left out of the specs get "none" when optional, else "chart"; an unlisted optional
        // clip stays unconnected.
        const std::string source = it != specs.end() ? it->second : (optional ? "none" : "chart");
        std::shared_ptr<ImageBuffer> img;
        if (!loadInputSpec(source, instance.projectWidth(), instance.projectHeight(), img, error)) return false;
        instance.bindInput(c->name, img);
    }
    return true;
}

bool parseInputSpecs(const std::vector<std::string>& items, std::map<std::string, std::string>& specs,
                     std::string& error) {
    for (const auto& item : items) {
        const auto eq = item.find('=');
        // "=src" is rejected for its empty clip name, while "a=" passes with an empty source; a
        // repeated clip keeps its last source.
        if (eq == std::string::npos || eq == 0)
            return error = "--input needs CLIP=SOURCE, got " + quoteValue(item), false;
        specs[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return true;
}

}  // namespace ofxhost
