/*
 * Runs one OFX image-effect instance inside the host. It copies the plug-in's descriptor for its
 * context into instance properties, clips and parameters. Every action call goes through a wrapper
 * that counts nesting in depth_, so parameter changes the plug-in queues are delivered only when
 * the outermost call returns. render prepares a RenderState under renderSetupMutex_, runs the
 * render action with that state registered for the thread and in activeRenders_, then copies
 * results back and drops images the plug-in did not release. fetchImage serves clip images from
 * the render found for the caller, and the overlay interact is created on first use.
 */
#include "host/Instance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "host/ClipComponents.h"
#include "host/DeviceMemory.h"
#include "host/Host.h"
#include "host/Plugin.h"
#include "host/SealedImage.h"
#include "host/SpatialParams.h"
#include "ofxDrawSuite.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKeySyms.h"
#include "ofxParam.h"

namespace ofxhost {

namespace {

// The handle is the PropertySet's own address, so a handle the plug-in passes back converts
// straight to the same object.
OfxPropertySetHandle handleOf(PropertySet* p) { return reinterpret_cast<OfxPropertySetHandle>(p); }

// Instance-changed notifications one top-level action may cause before the
// host decides the plug-in is looping.
constexpr int kNotificationBudget = 1000;

// Which instance handed out each live image.
std::mutex g_imageOwnersMutex;
// This map is shared by all instances and guarded by g_imageOwnersMutex. It lets releaseAnyImage
// find the owning instance from a handle alone.
std::map<const void*, Instance*>& imageOwners() {
    static std::map<const void*, Instance*> owners;
    return owners;
}

// RGB images carry no alpha: they are opaque.
const char* premultiplicationOf(const std::string& components) {
    return components == kOfxImageComponentRGB ? kOfxImageOpaque : kOfxImagePreMultiplied;
}

// Components start as the clip's default among those it supports. The frame ranges run from 0 to
// frameRange. Only the output starts connected; bindInput connects inputs later.
void defineClipInstanceProps(Clip& c, double frameRange, double frameRate) {
    PropertySet& p = c.props;
    const std::string components = defaultComponents(p.getStrings(kOfxImageEffectPropSupportedComponents));
    p.defineString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthFloat}, true, 1);
    p.defineString(kOfxImageEffectPropComponents, {components}, true, 1);
    p.defineString(kOfxImageClipPropUnmappedPixelDepth, {kOfxBitDepthFloat}, true, 1);
    // Inputs are fed float RGBA (files and generated sources alike).
    p.defineString(kOfxImageClipPropUnmappedComponents, {c.isOutput() ? components : kOfxImageComponentRGBA}, true, 1);
    p.defineString(kOfxImageEffectPropPreMultiplication, {premultiplicationOf(components)}, true, 1);
    p.defineDouble(kOfxImagePropPixelAspectRatio, {1.0}, true, 1);
    p.defineDouble(kOfxImageEffectPropFrameRate, {frameRate}, true, 1);
    p.defineDouble(kOfxImageEffectPropFrameRange, {0.0, frameRange}, true, 2);
    p.defineString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone}, true, 1);
    p.defineInt(kOfxImageClipPropConnected, {c.isOutput() ? 1 : 0}, true, 1);
    p.defineDouble(kOfxImageEffectPropUnmappedFrameRange, {0.0, frameRange}, true, 2);
    p.defineDouble(kOfxImageEffectPropUnmappedFrameRate, {frameRate}, true, 1);
    p.defineInt(kOfxImageClipPropContinuousSamples, {0}, true, 1);
}

bool descriptorSays(const PropertySet& p, const char* name) {
    // A missing property reads as "false"; both "true" and "needed" count as yes.
    const std::string v = p.getString(name, 0, "false");
    return v == "true" || v == "needed";
}

}  // namespace

// Maps a short name to its full context constant. Names that already carry the prefix pass through
// unchanged, and any other name gives an empty string.
std::string contextFromShortName(const std::string& name) {
    if (name == "filter") return kOfxImageEffectContextFilter;
    if (name == "general") return kOfxImageEffectContextGeneral;
    if (name == "transition") return kOfxImageEffectContextTransition;
    if (name == "generator") return kOfxImageEffectContextGenerator;
    if (name == "paint") return kOfxImageEffectContextPaint;
    if (name == "retimer") return kOfxImageEffectContextRetimer;
    if (name.rfind("OfxImageEffectContext", 0) == 0) return name;
    return "";
}

// The inverse of contextFromShortName: "OfxImageEffectContextFilter" becomes "filter", and a
// string without the prefix is returned unchanged.
std::string shortContextName(const std::string& context) {
    const std::string prefix = "OfxImageEffectContext";
    if (context.rfind(prefix, 0) != 0) return context;
    std::string s = context.substr(prefix.size());
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

Instance::Instance(Plugin& plugin, std::string context) : plugin_(plugin), context_(std::move(context)) {
    effect_ = std::make_unique<EffectObject>(EffectRole::Instance, context_);
    effect_->instance = this;
    EffectObject* desc = plugin_.contextDescriptor(context_);
    PropertySet& p = effect_->props;
    if (desc) p.copyFrom(desc->props);
    p.setRejected(nullptr);
    p.defineString(kOfxPropType, {kOfxTypeImageEffectInstance}, true, 1);
    p.defineString(kOfxImageEffectPropContext, {context_}, true, 1);
    p.definePointer(kOfxPropInstanceData, {nullptr}, false, 1);
    p.defineDouble(kOfxImageEffectPropProjectPixelAspectRatio, {1.0}, true, 1);
    p.defineDouble(kOfxImageEffectInstancePropEffectDuration, {1.0}, true, 1);
    p.defineDouble(kOfxImageEffectPropFrameRate, {host().options().frameRate}, true, 1);
    p.defineInt(kOfxPropIsInteractive, {0}, true, 1);
    p.defineInt(kOfxImageEffectPropCudaEnabled, {0}, true, 1);
    // Every instance starts at 640x360 until a caller sets another size.
    setProjectSize(640, 360);

    // Without a descriptor for this context, the instance has no clips and no parameters.
    if (desc) {
        effect_->params.props.copyFrom(desc->params.props);
        for (const auto& dc : desc->clips) {
            auto c = std::make_unique<Clip>(effect_.get(), dc->name);
            c->props.copyFrom(dc->props);
            c->props.setRejected(nullptr);
            defineClipInstanceProps(*c, 0.0, host().options().frameRate);
            effect_->clips.push_back(std::move(c));
        }
        for (const auto& dp : desc->params.params) {
            auto prm = std::make_unique<Param>(&effect_->params, dp->name, dp->type);
            prm->props.copyFrom(dp->props);
            prm->props.setRejected(nullptr);
            prm->controlPoints = dp->controlPoints;
            prm->initialiseFromDefault();
            effect_->params.params.push_back(std::move(prm));
        }
    }
}

// The overlay is destroyed before the instance, and then every fetched image is dropped (a null
// state matches all). The cached device buffers and the stream are freed last.
Instance::~Instance() {
    if (interact_) overlayDestroy();
    if (created_) destroy();
    dropImagesOf(nullptr);
    deviceFree(retiredDevice_);
    for (const auto& [bytes, buffer] : deviceFree_) deviceFree(buffer);
    streamDestroy(stream_);
}

Host& Instance::host() { return plugin_.host(); }

// The project extent matches the size and the offset is zero; width_ and height_ feed render and
// the overlay viewport.
void Instance::setProjectSize(int width, int height) {
    width_ = width;
    height_ = height;
    PropertySet& p = effect_->props;
    p.defineDouble(kOfxImageEffectPropProjectSize, {double(width), double(height)}, true, 2);
    p.defineDouble(kOfxImageEffectPropProjectExtent, {double(width), double(height)}, true, 2);
    p.defineDouble(kOfxImageEffectPropProjectOffset, {0.0, 0.0}, true, 2);
}

// Unknown clips and the output are refused. Passing null pixels marks the input disconnected.
bool Instance::bindInput(const std::string& name, std::shared_ptr<ImageBuffer> pixels) {
    Clip* c = effect_->findClip(name);
    if (!c || c->isOutput()) return false;
    c->pixels = std::move(pixels);
    c->props.defineInt(kOfxImageClipPropConnected, {c->pixels ? 1 : 0}, true, 1);
    return true;
}

// depth_ counts nested action calls. Queued notifications go out only when the outermost call
// returns, not while the plug-in is still inside an action.
ActionResult Instance::call(const char* action, PropertySet* in, PropertySet* out) {
    ++depth_;
    ActionResult r = callAction(plugin_.raw()->mainEntry, action, effect_.get(), handleOf(in), handleOf(out));
    if (--depth_ == 0) deliverPendingNotifications();
    return r;
}

// left reports the queue length before the take; the notification loop traces it when its budget
// runs out.
bool Instance::takePending(std::string& name, size_t& left) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    left = pending_.size();
    if (pending_.empty()) return false;
    name = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

void Instance::clearPending() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pending_.clear();
}

void Instance::deliverPendingNotifications() {
    // One thread delivers at a time (renders may end at once); writes queued
    // meanwhile are picked up by its loop, or by the check after it.
    do {
        int idle = 0;
        // The exchange from 0 to 1 lets a single thread into the loop. Any other thread returns at
        // once and leaves its queued names to the thread already delivering.
        if (!notifyDepth_.compare_exchange_strong(idle, 1)) return;
        int budget = kNotificationBudget;
        std::string name;
        size_t left = 0;
        // The loop stops as soon as the instance is destroyed.
        while (created_ && takePending(name, left)) {
            // After 1000 deliveries in one pass, everything still queued is traced as dropped and
            // discarded.
            if (--budget < 0) {
                host().trace().add("notificationLoop",
                                   {{"dropped", left},
                                    {"message", "the plug-in kept writing parameters in reaction to its own writes"}});
                clearPending();
                break;
            }
            host().trace().add("hostNotified",
                               {{"param", name}, {"reason", kOfxChangePluginEdited}, {"nested", false}});
            beginInstanceChanged(kOfxChangePluginEdited);
            instanceChanged(kOfxTypeParameter, name, kOfxChangePluginEdited, host().time);
            endInstanceChanged(kOfxChangePluginEdited);
        }
        // Once notifyDepth_ is released, the outer condition checks the queue again. A name pushed
        // after the inner loop's last take is therefore still delivered when no action is running.
        --notifyDepth_;
    } while (created_ && depth_ == 0 && hasPending());
}

bool Instance::hasPending() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return !pending_.empty();
}

// Writes made before the instance exists are ignored. With nestedNotify, the change is delivered
// at once, up to 16 levels deep. Raising depth_ keeps the inner calls from draining the queue, and
// the raised notifyDepth_ makes any concurrent deliverPendingNotifications back off.
void Instance::pluginWroteParam(Param& param) {
    if (!created_) return;
    if (host().options().nestedNotify) {
        if (notifyDepth_ >= 16) {
            host().trace().add("notificationLoop", {{"param", param.name},
                                                    {"message", "nested notifications deeper than 16 were dropped"}});
            return;
        }
        host().trace().add("hostNotified",
                           {{"param", param.name}, {"reason", kOfxChangePluginEdited}, {"nested", true}});
        ++notifyDepth_;
        ++depth_;
        beginInstanceChanged(kOfxChangePluginEdited);
        instanceChanged(kOfxTypeParameter, param.name, kOfxChangePluginEdited, host().time);
        endInstanceChanged(kOfxChangePluginEdited);
        --depth_;
        --notifyDepth_;
        return;
    }
    // By default the name is queued and delivered when the outermost action returns.
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pending_.push_back(param.name);
}

ActionResult Instance::create() {
    // Defaults given in normalised coordinates start at the canonical point
    // they name in this project.
    ProjectFrame project;
    for (int i = 0; i < 2; ++i) {
        project.size[i] = effect_->props.getDouble(kOfxImageEffectPropProjectSize, i, 0.0);
        project.offset[i] = effect_->props.getDouble(kOfxImageEffectPropProjectOffset, i, 0.0);
    }
    // Parameter defaults given in normalised coordinates are converted with the project size and
    // offset before the create action sees them.
    for (const auto& p : effect_->params.params) canonicalDefault(*p, project, p->value);
    ActionResult r = call(kOfxActionCreateInstance, nullptr, nullptr);
    // created_ becomes true only after a successful create, so writes the plug-in makes during
    // create are not queued.
    created_ = r.ok();
    if (created_) deliverPendingNotifications();
    return r;
}

ActionResult Instance::destroy() {
    // Destroying an instance that was never created, or is already destroyed, reports OK without
    // calling the plug-in.
    if (!created_) return ActionResult{kOfxStatOK, false, ""};
    if (interact_) overlayDestroy();
    // Queued notifications are discarded so that none reach a destroyed instance.
    clearPending();
    ActionResult r = call(kOfxActionDestroyInstance, nullptr, nullptr);
    created_ = false;
    return r;
}

ActionResult Instance::clipPreferences(PropertySet& out) {
    // The out arguments are pre-filled with the host's defaults for each clip, and the plug-in may
    // overwrite any of them.
    out.setOpen(true);
    for (const auto& c : effect_->clips) {
        const std::string components = defaultComponents(c->props.getStrings(kOfxImageEffectPropSupportedComponents));
        out.defineString(std::string("OfxImageClipPropComponents_") + c->name, {components});
        out.defineString(std::string("OfxImageClipPropDepth_") + c->name, {kOfxBitDepthFloat});
        out.defineDouble(std::string("OfxImageClipPropPAR_") + c->name, {1.0});
    }
    out.defineDouble(kOfxImageEffectPropFrameRate, {host().options().frameRate});
    out.defineString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone});
    out.defineString(kOfxImageEffectPropPreMultiplication, {kOfxImagePreMultiplied});
    out.defineInt(kOfxImageClipPropContinuousSamples, {0});
    out.defineInt(kOfxImageEffectFrameVarying, {0});
    ActionResult r = call(kOfxImageEffectActionGetClipPreferences, nullptr, &out);
    // Every clip gets its components: the plug-in's preference when the clip
    // supports it and the host delivers it, else the clip's default.
    for (const auto& c : effect_->clips) {
        const std::vector<std::string> supported = c->props.getStrings(kOfxImageEffectPropSupportedComponents);
        std::string components = defaultComponents(supported);
        if (r.ok()) {
            const std::string asked =
                out.getString(std::string("OfxImageClipPropComponents_") + c->name, 0, components);
            const std::string depth =
                out.getString(std::string("OfxImageClipPropDepth_") + c->name, 0, kOfxBitDepthFloat);
            // A request is taken only when acceptableComponents allows it against the clip's
            // supported list; otherwise the clip keeps its default.
            if (acceptableComponents(asked, supported)) components = asked;
            // The ignored request is traced whenever the components asked for were not taken or
            // the depth asked for is not float.
            if (asked != components || depth != kOfxBitDepthFloat)
                host().trace().add("clipPreferenceIgnored",
                                   {{"clip", c->name},
                                    {"components", asked},
                                    {"depth", depth},
                                    {"message", "this host delivers float RGBA, RGB or alpha the clip supports"}});
        }
        c->props.defineString(kOfxImageEffectPropComponents, {components}, true, 1);
        if (c->isOutput()) {
            const std::string premultiplication =
                r.ok() ? out.getString(kOfxImageEffectPropPreMultiplication, 0, kOfxImagePreMultiplied)
                       : kOfxImagePreMultiplied;
            // An RGB output is always reported opaque, whatever premultiplication the plug-in
            // asked for.
            c->props.defineString(kOfxImageEffectPropPreMultiplication,
                                  {components == kOfxImageComponentRGB ? kOfxImageOpaque : premultiplication}, true, 1);
            c->props.defineString(kOfxImageClipPropUnmappedComponents, {components}, true, 1);
        } else {
            c->props.defineString(kOfxImageEffectPropPreMultiplication, {premultiplicationOf(components)}, true, 1);
        }
    }
    return r;
}

// The default and fallback region is the whole unscaled project. Any status other than OK keeps
// that region, and render scales the result.
ActionResult Instance::regionOfDefinition(double time, double sx, double sy, double rod[4]) {
    PropertySet in("inArgs"), out("outArgs");
    in.defineDouble(kOfxPropTime, {time});
    in.defineDouble(kOfxImageEffectPropRenderScale, {sx, sy});
    out.setOpen(true);
    const double full[4] = {0, 0, double(width_), double(height_)};
    out.defineDouble(kOfxImageEffectPropRegionOfDefinition, {full[0], full[1], full[2], full[3]}, false, 4);
    ActionResult r = call(kOfxImageEffectActionGetRegionOfDefinition, &in, &out);
    for (int i = 0; i < 4; ++i)
        rod[i] = r.status == kOfxStatOK ? out.getDouble(kOfxImageEffectPropRegionOfDefinition, i, full[i]) : full[i];
    return r;
}

ActionResult Instance::isIdentity(double time, const int window[4], double sx, double sy, std::string& clip,
                                  double& clipTime) {
    PropertySet in("inArgs"), out("outArgs");
    in.defineDouble(kOfxPropTime, {time});
    in.defineString(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone});
    in.defineInt(kOfxImageEffectPropRenderWindow, {window[0], window[1], window[2], window[3]});
    in.defineDouble(kOfxImageEffectPropRenderScale, {sx, sy});
    out.setOpen(true);
    out.defineString(kOfxPropName, {""}, false, 1);
    out.defineDouble(kOfxPropTime, {time}, false, 1);
    ActionResult r = call(kOfxImageEffectActionIsIdentity, &in, &out);
    // Only an OK reply names a source clip; any other status leaves clip empty, which callers read
    // as not an identity.
    clip = r.status == kOfxStatOK ? out.getString(kOfxPropName) : "";
    // clipTime is read whatever the status, and falls back to the requested time.
    clipTime = out.getDouble(kOfxPropTime, 0, time);
    return r;
}

PropertySet& Instance::renderArgs(PropertySet& in, double time, double sx, double sy) {
    in.defineDouble(kOfxPropTime, {time});
    in.defineString(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone});
    in.defineDouble(kOfxImageEffectPropRenderScale, {sx, sy});
    // The CUDA flag follows cudaRender_ as set by the most recent render setup. OpenGL, OpenCL and
    // Metal are always reported off.
    in.defineInt(kOfxImageEffectPropCudaEnabled, {cudaRender_ ? 1 : 0});
    in.defineInt(kOfxImageEffectPropOpenGLEnabled, {0});
#ifdef kOfxImageEffectPropOpenCLEnabled
    in.defineInt(kOfxImageEffectPropOpenCLEnabled, {0});
#endif
#ifdef kOfxImageEffectPropMetalEnabled
    in.defineInt(kOfxImageEffectPropMetalEnabled, {0});
#endif
    // The stream is passed only once render has created one.
    if (cudaRender_ && stream_) in.definePointer(kOfxImageEffectPropCudaStream, {stream_});
    return in;
}

ActionResult Instance::beginSequence(double first, double last, bool interactive) {
    PropertySet in("inArgs");
    // The sequence uses renderScale_ as left by the last render.
    renderArgs(in, first, renderScale_[0], renderScale_[1]);
    in.defineDouble(kOfxImageEffectPropFrameRange, {first, last});
    in.defineDouble(kOfxImageEffectPropFrameStep, {1.0});
    in.defineInt(kOfxPropIsInteractive, {interactive ? 1 : 0});
    in.defineInt(kOfxImageEffectPropSequentialRenderStatus, {1});
    in.defineInt(kOfxImageEffectPropInteractiveRenderStatus, {interactive ? 1 : 0});
    return call(kOfxImageEffectActionBeginSequenceRender, &in, nullptr);
}

ActionResult Instance::endSequence(double first, double last, bool interactive) {
    PropertySet in("inArgs");
    renderArgs(in, last, renderScale_[0], renderScale_[1]);
    in.defineDouble(kOfxImageEffectPropFrameRange, {first, last});
    in.defineDouble(kOfxImageEffectPropFrameStep, {1.0});
    in.defineInt(kOfxPropIsInteractive, {interactive ? 1 : 0});
    in.defineInt(kOfxImageEffectPropSequentialRenderStatus, {1});
    in.defineInt(kOfxImageEffectPropInteractiveRenderStatus, {interactive ? 1 : 0});
    return call(kOfxImageEffectActionEndSequenceRender, &in, nullptr);
}

// The images of one render in progress, per clip: what the plug-in is handed
// (layout and bounds applied), their bounds, and their device copies.
struct RenderState {
    // Holds either a per-frame image or a sealed input shared across frames; the accessors below
    // read whichever of the two holds the pixels.
    struct ClipFrame {
        ImageBuffer image;  // the output, or an input prepared for this frame alone
        PixelRect bounds{0, 0, 0, 0};
        void* device = nullptr;
        std::shared_ptr<const SealedImage> sealed;  // an input kept between frames, else null
        std::string components;                     // what the pixels hold, fixed for the render

        // The layout of whichever holds the pixels.
        const void* data() const { return sealed ? sealed->data() : image.data(); }
        void* origin() { return sealed ? sealed->origin() : image.origin(); }
        size_t originOffset() const { return sealed ? sealed->originOffset() : image.originOffset(); }
        size_t byteSize() const { return sealed ? sealed->byteSize() : image.byteSize(); }
        int stride() const { return sealed ? sealed->stride() : image.stride(); }
        int height() const { return sealed ? sealed->height() : image.height(); }
        int rowBytes() const { return sealed ? sealed->rowBytes() : image.rowBytes(); }
    };
    double time = 0.0;
    double scale[2] = {1, 1};
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Per clip; a handful, searched in order.
    std::vector<std::pair<const Clip*, ClipFrame>> clips;

    ClipFrame* find(const Clip* clip) {
        for (auto& [c, f] : clips)
            if (c == clip) return &f;
        return nullptr;
    }
};

namespace {

// The render running on this thread, and its instance.
thread_local RenderState* t_render = nullptr;
thread_local const Instance* t_renderOwner = nullptr;

// Binds the render to the calling thread for the lifetime of the scope, and clears it on exit.
struct RenderOnThisThread {
    RenderOnThisThread(const Instance* owner, RenderState* state) {
        t_render = state;
        t_renderOwner = owner;
    }
    ~RenderOnThisThread() {
        t_render = nullptr;
        t_renderOwner = nullptr;
    }
};

}  // namespace

// The calling thread's own render comes first. Otherwise the active render with exactly this time
// is chosen, then the sole active render. With several renders and no time match, the result is
// null and fetchImage returns null.
RenderState* Instance::findRender(double time) {
    if (t_renderOwner == this && t_render) return t_render;
    // Another thread of the plug-in (e.g. a multithread suite worker): the
    // render of that time, else the only one running.
    std::lock_guard<std::mutex> lock(activeMutex_);
    for (RenderState* r : activeRenders_)
        if (r->time == time) return r;
    return activeRenders_.size() == 1 ? activeRenders_.front() : nullptr;
}

// A negative abortAfterMs turns aborts off. Otherwise the answer is true once that many
// milliseconds have passed since the render started. A thread with no render of its own measures
// from the oldest active render. With abortAfterMs = 0, any render reads as aborted as soon as it
// starts.
bool Instance::abortRequested() {
    const int ms = host().options().abortAfterMs;
    if (ms < 0) return false;
    RenderState* r = t_renderOwner == this ? t_render : nullptr;
    std::chrono::steady_clock::time_point start;
    if (r) {
        start = r->start;
    } else {
        std::lock_guard<std::mutex> lock(activeMutex_);
        if (activeRenders_.empty()) return false;
        start = activeRenders_.front()->start;
    }
    return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms);
}

// Only a cached buffer of exactly the requested size is reused; any other size allocates a new
// one.
void* Instance::takeDeviceBuffer(size_t bytes, std::string& error) {
    {
        std::lock_guard<std::mutex> lock(deviceFreeMutex_);
        for (size_t i = 0; i < deviceFree_.size(); ++i) {
            if (deviceFree_[i].first != bytes) continue;
            void* buffer = deviceFree_[i].second;
            deviceFree_.erase(deviceFree_.begin() + static_cast<std::ptrdiff_t>(i));
            return buffer;
        }
    }
    return deviceAlloc(bytes, error);
}

// The cache keeps at most 16 buffers. The oldest is taken out under the lock, and its device free
// runs after the lock is released.
void Instance::giveDeviceBuffer(void* buffer, size_t bytes) {
    // As many as the clips of a few renders at once; older ones are freed.
    constexpr size_t kKept = 16;
    void* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(deviceFreeMutex_);
        if (deviceFree_.size() >= kKept) {
            dropped = deviceFree_.front().second;
            deviceFree_.erase(deviceFree_.begin());
        }
        deviceFree_.emplace_back(bytes, buffer);
    }
    deviceFree(dropped);
}

bool Instance::prepareDeviceImages(RenderState& state, std::string& error) {
    // Device images keep the host image's memory layout (padding, row order).
    // Every frame gets its own copy of each input: device memory cannot be
    // made read-only, so this copy is what keeps a plug-in that writes into
    // an input from changing the next frame.
    for (auto& [clip, f] : state.clips) {
        // An image with no bytes still gets a 16-byte buffer, so every clip has a device pointer.
        // releaseDeviceImages uses the same fallback, so the cache key matches.
        const size_t bytes = f.byteSize() ? f.byteSize() : 16;
        f.device = takeDeviceBuffer(bytes, error);
        if (!f.device) return false;
        // Copying stride bytes per row moves padding too, so device offsets match the host layout
        // that rowBytes reports.
        if (!copyToDevice(f.device, f.stride(), f.data(), f.stride(), f.stride(), f.height(), error)) return false;
    }
    return true;
}

void Instance::releaseDeviceImages(RenderState& state) {
    for (auto& [clip, f] : state.clips) {
        // With rotateOutputs, the output's device buffer is held in retiredDevice_ and never
        // returned to the cache. The previous one is freed, so the next frame's output gets a
        // different address.
        if (clip->isOutput() && host().options().rotateOutputs && f.device) {
            deviceFree(retiredDevice_);
            retiredDevice_ = f.device;
        } else if (f.device) {
            giveDeviceBuffer(f.device, f.byteSize() ? f.byteSize() : 16);
        }
        f.device = nullptr;
    }
}

// Caches one sealed, prepared copy per input clip. The copy is reused while the source pointer,
// scaled size and layout are all unchanged, and rebuilt otherwise.
std::shared_ptr<const SealedImage> Instance::keptInput(const Clip& clip, int width, int height,
                                                       const ClipLayout& layout) {
    auto it = std::find_if(keptInputs_.begin(), keptInputs_.end(), [&](const KeptInput& k) { return k.clip == &clip; });
    if (it != keptInputs_.end() && it->source == clip.pixels && it->width == width && it->height == height &&
        it->layout == layout)
        return it->image;
    // The first time a clip is seen, it gets a new entry.
    if (it == keptInputs_.end()) it = keptInputs_.insert(keptInputs_.end(), KeptInput{});
    // Dropped first, so that the old and the new copy are not held at once.
    it->image.reset();
    *it = KeptInput{&clip,  clip.pixels, width,
                    height, layout,      SealedImage::seal(prepareInput(*clip.pixels, width, height, layout))};
    return it->image;
}

RenderOutcome Instance::render(const RenderRequest& req) {
    RenderOutcome o;
    if (!created_) {
        o.result.status = kOfxStatFailed;
        o.error = "the instance does not exist";
        return o;
    }
    RenderState state;
    state.time = req.time;
    state.scale[0] = req.scaleX;
    state.scale[1] = req.scaleY;
    // The scaled size rounds up and is at least 1. For example, 641 at scale 0.5 gives ceil(320.5)
    // = 321, and a scale of 0 gives 1.
    const int sw = std::max(1, static_cast<int>(std::ceil(width_ * req.scaleX)));
    const int sh = std::max(1, static_cast<int>(std::ceil(height_ * req.scaleY)));
    const LayoutOptions& layout = host().options().layout;
    const PixelRect frameRect{0, 0, sw, sh};
    Clip* output = effect_->findClip(kOfxImageEffectOutputClipName);
    int window[4] = {0, 0, sw, sh};
    PropertySet in("inArgs");

    // Everything but the render action runs one render at a time.
    state.clips.reserve(effect_->clips.size());
    {
        std::lock_guard<std::mutex> setup(renderSetupMutex_);
        host().time = req.time;
        renderScale_[0] = req.scaleX;
        renderScale_[1] = req.scaleY;

        PropertySet prefs("outArgs");
        // Clip preferences run again for every frame, which fixes each clip's components before
        // its images are built.
        clipPreferences(prefs);

        // Images delivered to the plug-in: the bound inputs at this scale and
        // the output, in the host's layout for each clip. The output's pixels
        // outside the render window are cleared once the window is known.
        for (const auto& c : effect_->clips) {
            ClipLayout cl = layout.forClip(c->name, c->isOutput());
            const std::string asked = c->props.getString(kOfxImageEffectPropComponents);
            // Components the host cannot deliver fall back to RGBA.
            const std::string components = channelsOf(asked) ? asked : kOfxImageComponentRGBA;
            cl.channels = channelsOf(components);
            if (c->isOutput()) {
                // With --rotate-outputs every frame's output is fresh memory.
                const std::shared_ptr<ImagePool> pool = host().options().rotateOutputs ? nullptr : imagePool_;
                state.clips.emplace_back(c.get(), RenderState::ClipFrame{ImageBuffer(sw, sh, cl.rowPadding, cl.topDown,
                                                                                     pool, false, cl.channels),
                                                                         frameRect, nullptr, nullptr, components});
            } else if (c->pixels) {
                // An input with bounds is placed on them; otherwise it covers the frame.
                RenderState::ClipFrame f{ImageBuffer(), cl.hasBounds ? cl.bounds : frameRect, nullptr,
                                         keptInput(*c, sw, sh, cl), components};
                // When no sealed copy comes back, the input is prepared for this frame alone, from
                // the pool.
                if (!f.sealed) f.image = prepareInput(*c->pixels, sw, sh, cl, imagePool_);
                state.clips.emplace_back(c.get(), std::move(f));
            }
        }

        double rod[4];
        regionOfDefinition(req.time, req.scaleX, req.scaleY, rod);
        if (req.hasWindow) std::copy(req.window, req.window + 4, window);
        // The region of definition is scaled into pixels, with floor on the low edges and ceil on
        // the high ones. It is then intersected with the requested window and the image. For
        // example, a region of (0, 0, 640, 360) at scale 0.5 gives (0, 0, 320, 180).
        window[0] = std::max({window[0], 0, static_cast<int>(std::floor(rod[0] * req.scaleX))});
        window[1] = std::max({window[1], 0, static_cast<int>(std::floor(rod[1] * req.scaleY))});
        window[2] = std::min({window[2], sw, static_cast<int>(std::ceil(rod[2] * req.scaleX))});
        window[3] = std::min({window[3], sh, static_cast<int>(std::ceil(rod[3] * req.scaleY))});
        // A window that came out reversed is collapsed to zero width or height.
        if (window[2] < window[0]) window[2] = window[0];
        if (window[3] < window[1]) window[3] = window[1];
        if (RenderState::ClipFrame* out = output ? state.find(output) : nullptr) {
            // The plug-in fills its render window; the host defines the rest.
            // A render the host may abort can leave its window unfinished, so
            // there the whole image starts transparent black.
            if (host().options().abortAfterMs >= 0)
                clearOutsideWindow(out->image, {0, 0, 0, 0});
            else
                clearOutsideWindow(out->image, {window[0], window[1], window[2], window[3]});
        }

        if (req.checkIdentity) {
            std::string clip;
            double clipTime = req.time;
            ActionResult id = isIdentity(req.time, window, req.scaleX, req.scaleY, clip, clipTime);
            // An identity action that threw is returned as the result, with no output.
            if (id.threw) {
                o.result = id;
                return o;
            }
            if (id.status == kOfxStatOK && !clip.empty()) {
                o.identity = true;
                o.identityClip = clip;
                o.identityTime = clipTime;
                o.result = id;
                Clip* src = effect_->findClip(clip);
                RenderState::ClipFrame* f = src && !src->isOutput() ? state.find(src) : nullptr;
                // With no source frame (an unknown clip, the output, or an unbound input), the
                // output is a new sw x sh image. Otherwise the source is cropped from its bounds
                // onto the frame.
                o.output = !f          ? ImageBuffer(sw, sh)
                           : f->sealed ? cropToFrame(f->sealed->unsealed(), f->bounds, sw, sh)
                                       : cropToFrame(f->image, f->bounds, sw, sh);
                // Passed through inside the render window only, as a render
                // would have filled it.
                clearOutsideWindow(o.output, {window[0], window[1], window[2], window[3]});
                return o;
            }
        }

        // CUDA is used only when the option is on, a device is present, and the plug-in declares
        // CUDA render support as "true" or "needed".
        cudaRender_ = host().options().cuda && deviceAvailable() &&
                      descriptorSays(effect_->props, kOfxImageEffectPropCudaRenderSupported);
        effect_->props.defineInt(kOfxImageEffectPropCudaEnabled, {cudaRender_ ? 1 : 0}, true, 1);
        if (cudaRender_) {
            // The stream is created once, when the plug-in declares stream support, and kept for
            // the instance's lifetime. Failing to create it fails the render.
            if (!stream_ && effect_->props.getString(kOfxImageEffectPropCudaStreamSupported, 0, "false") == "true") {
                stream_ = streamCreate(o.error);
                if (!stream_) {
                    o.result.status = kOfxStatFailed;
                    return o;
                }
            }
            // On a device failure, the buffers already taken go back to the cache and the render
            // reports a memory error.
            if (!prepareDeviceImages(state, o.error)) {
                releaseDeviceImages(state);
                o.result.status = kOfxStatErrMemory;
                return o;
            }
        }

        renderArgs(in, req.time, req.scaleX, req.scaleY);
        in.defineInt(kOfxImageEffectPropRenderWindow, {window[0], window[1], window[2], window[3]});
        in.defineInt(kOfxImageEffectPropSequentialRenderStatus, {req.sequential ? 1 : 0});
        in.defineInt(kOfxImageEffectPropInteractiveRenderStatus, {req.interactive ? 1 : 0});
#ifdef kOfxImageEffectPropRenderQualityDraft
        in.defineInt(kOfxImageEffectPropRenderQualityDraft, {0});
#endif
    }

    {
        std::lock_guard<std::mutex> lock(activeMutex_);
        // Registering the render lets other threads of the plug-in find it through findRender and
        // abortRequested.
        activeRenders_.push_back(&state);
    }
    {
        RenderOnThisThread current(this, &state);
        const DeviceTraceReading traceMark = deviceTraceRead();
        // The start time is reset just before the action, so the abort timer and renderMs leave
        // out setup.
        state.start = std::chrono::steady_clock::now();
        o.result = call(kOfxImageEffectActionRender, &in, nullptr);
        o.renderMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - state.start).count();
        o.cudaTrace = deviceTraceSince(traceMark);
    }
    {
        std::lock_guard<std::mutex> lock(activeMutex_);
        // The render is removed before teardown, so later lookups from other threads no longer
        // find it.
        activeRenders_.erase(std::find(activeRenders_.begin(), activeRenders_.end(), &state));
    }

    std::lock_guard<std::mutex> teardown(renderSetupMutex_);
    RenderState::ClipFrame* out = output ? state.find(output) : nullptr;
    if (cudaRender_) {
        std::string err;
        // The stream is synchronised before the output is copied back. Errors go to o.error, but
        // the action's status is left as it was.
        if (stream_ && !streamSynchronize(stream_, err)) o.error = err;
        if (out && out->device &&
            !copyFromDevice(out->image.data(), out->image.stride(), out->device, out->image.stride(),
                            out->image.stride(), out->image.height(), err))
            o.error = err;
    }
    releaseDeviceImages(state);
    // Images fetched during this render and never released are dropped here, and their count is
    // reported and traced.
    o.unreleasedImages = dropImagesOf(&state);
    if (o.unreleasedImages > 0)
        host().trace().add("imagesNotReleased",
                           {{"count", o.unreleasedImages}, {"during", kOfxImageEffectActionRender}});
    if (out) {
        ImageBuffer& image = out->image;
        // A failed render's output is never reported, but it must not carry
        // a previous frame's pixels either.
        if (!o.result.ok()) clearOutsideWindow(image, {0, 0, 0, 0});
        // With rotateOutputs, the output is copied into a plain layout and the render's buffer is
        // retired.
        if (host().options().rotateOutputs) {
            o.output = ImageBuffer(image.width(), image.height(), 0, false, imagePool_, false);
            o.output.copyPixelsFrom(image);
            // Kept alive until the next frame's output exists, so that
            // address is not handed out again at once.
            retiredOutput_ = std::move(image);
        } else if (image.channels() == 4 && image.rowPadding() == 0 && !image.topDown()) {
            // Already in the caller's layout: handed over, not copied.
            o.output = std::move(image);
        } else {
            o.output = ImageBuffer(image.width(), image.height(), 0, false, imagePool_, false);
            o.output.copyPixelsFrom(image);
        }
    }
    return o;
}

OfxPropertySetHandle Instance::fetchImage(Clip& clip, double time) {
    // The result is null when no render is found for this thread or time, or when the clip has no
    // image in it.
    RenderState* r = findRender(time);
    if (!r) return nullptr;
    RenderState::ClipFrame* found = r->find(&clip);
    if (!found) return nullptr;
    RenderState::ClipFrame& f = *found;
    auto img = std::make_unique<PropertySet>("image");
    PropertySet& p = *img;
    // The data pointer is the bottom row's start, wherever it lies in memory.
    void* data = f.device ? static_cast<unsigned char*>(f.device) + f.originOffset() : f.origin();
    const PixelRect& b = f.bounds;
    p.defineString(kOfxPropType, {kOfxTypeImage}, true, 1);
    p.defineString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthFloat}, true, 1);
    p.defineString(kOfxImageEffectPropComponents, {f.components}, true, 1);
    p.defineString(kOfxImageEffectPropPreMultiplication,
                   {clip.props.getString(kOfxImageEffectPropPreMultiplication, 0, kOfxImagePreMultiplied)}, true, 1);
    p.defineDouble(kOfxImageEffectPropRenderScale, {r->scale[0], r->scale[1]}, true, 2);
    p.defineDouble(kOfxImagePropPixelAspectRatio, {1.0}, true, 1);
    p.definePointer(kOfxImagePropData, {data}, true, 1);
    p.defineInt(kOfxImagePropBounds, {b[0], b[1], b[2], b[3]}, true, 4);
    // Bounds and region of definition are always equal; for inputs placed on bounds, both are
    // those bounds.
    p.defineInt(kOfxImagePropRegionOfDefinition, {b[0], b[1], b[2], b[3]}, true, 4);
    p.defineInt(kOfxImagePropRowBytes, {f.rowBytes()}, true, 1);
    p.defineString(kOfxImagePropField, {kOfxImageFieldNone}, true, 1);
    p.defineString(kOfxImagePropUniqueIdentifier, {clip.name + "@" + std::to_string(time)}, true, 1);
    p.setOpen(false);
    OfxPropertySetHandle h = handleOf(img.get());
    {
        std::lock_guard<std::mutex> lock(imagesMutex_);
        // Each image remembers its render, so dropImagesOf(&state) can find what that render left
        // behind.
        images_[h] = FetchedImage{std::move(img), r};
    }
    // The global lock is taken only after imagesMutex_ is released, so this never holds both
    // locks. dropImagesOf takes them in the order global, then instance.
    std::lock_guard<std::mutex> lock(g_imageOwnersMutex);
    imageOwners()[h] = this;
    return h;
}

// Returns whether this instance still held the handle.
bool Instance::releaseImage(OfxPropertySetHandle image) {
    {
        std::lock_guard<std::mutex> lock(g_imageOwnersMutex);
        imageOwners().erase(image);
    }
    std::lock_guard<std::mutex> lock(imagesMutex_);
    return images_.erase(image) != 0;
}

// The owner is found under the global lock, which is released before releaseImage takes the locks
// again itself.
bool Instance::releaseAnyImage(OfxPropertySetHandle image) {
    Instance* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_imageOwnersMutex);
        auto it = imageOwners().find(image);
        if (it == imageOwners().end()) return false;
        owner = it->second;
    }
    return owner->releaseImage(image);
}

// A null state drops every image, as the destructor needs; otherwise only images fetched during
// that render are dropped.
int Instance::dropImagesOf(const RenderState* state) {
    std::lock_guard<std::mutex> a(g_imageOwnersMutex);
    std::lock_guard<std::mutex> b(imagesMutex_);
    int dropped = 0;
    for (auto it = images_.begin(); it != images_.end();) {
        if (state && it->second.render != state) {
            ++it;
            continue;
        }
        imageOwners().erase(it->first);
        it = images_.erase(it);
        ++dropped;
    }
    return dropped;
}

ActionResult Instance::beginInstanceChanged(const std::string& reason) {
    PropertySet in("inArgs");
    in.defineString(kOfxPropChangeReason, {reason});
    return call(kOfxActionBeginInstanceChanged, &in, nullptr);
}

ActionResult Instance::instanceChanged(const std::string& type, const std::string& name, const std::string& reason,
                                       double time) {
    PropertySet in("inArgs");
    in.defineString(kOfxPropType, {type});
    in.defineString(kOfxPropName, {name});
    in.defineString(kOfxPropChangeReason, {reason});
    in.defineDouble(kOfxPropTime, {time});
    // The render scale is the one left by the last render.
    in.defineDouble(kOfxImageEffectPropRenderScale, {renderScale_[0], renderScale_[1]});
    return call(kOfxActionInstanceChanged, &in, nullptr);
}

ActionResult Instance::endInstanceChanged(const std::string& reason) {
    PropertySet in("inArgs");
    in.defineString(kOfxPropChangeReason, {reason});
    return call(kOfxActionEndInstanceChanged, &in, nullptr);
}

// depth_ is raised across all three calls, so changes the plug-in queues are delivered after the
// end call, not between them. The result reports a throw from begin first, then a throw or failure
// from instanceChanged, then a throw from end, else instanceChanged's result.
ActionResult Instance::changeParam(const std::string& name, const std::string& reason, double time) {
    ++depth_;
    ActionResult b = beginInstanceChanged(reason);
    ActionResult r = instanceChanged(kOfxTypeParameter, name, reason, time);
    ActionResult e = endInstanceChanged(reason);
    --depth_;
    deliverPendingNotifications();
    if (b.threw) return b;
    if (r.threw || !r.ok()) return r;
    return e.threw ? e : r;
}

ActionResult Instance::purgeCaches() { return call(kOfxActionPurgeCaches, nullptr, nullptr); }

bool Instance::hasOverlay() const { return plugin_.overlayEntry() != nullptr; }

// Mirrors call: it targets the overlay entry with the interact handle, and applies the same depth_
// deferral of notifications.
ActionResult Instance::callInteract(const char* action, PropertySet* in) {
    ++depth_;
    ActionResult r = callAction(plugin_.overlayEntry(), action, interact_.get(), handleOf(in), nullptr);
    if (--depth_ == 0) deliverPendingNotifications();
    return r;
}

// The interact is described with a fresh descriptor, and the instance copies those properties. If
// create fails, the interact is dropped, so the next overlay call tries again.
ActionResult Instance::overlayCreate() {
    if (interact_) return ActionResult{kOfxStatOK, false, ""};
    OfxPluginEntryPoint* entry = plugin_.overlayEntry();
    if (!entry) return ActionResult{kOfxStatErrMissingHostFeature, false, "the plug-in has no overlay interact"};
    interactDescriptor_ = std::make_unique<InteractObject>();
    PropertySet& d = interactDescriptor_->props;
    d.defineInt(kOfxInteractPropHasAlpha, {0}, false, 1);
    d.defineInt(kOfxInteractPropBitDepth, {8}, false, 1);
    ActionResult r = callAction(entry, kOfxActionDescribe, interactDescriptor_.get(), nullptr, nullptr);
    // When describe fails, no interact exists, so each later overlay call describes again.
    if (!r.ok()) return r;
    interact_ = std::make_unique<InteractObject>();
    PropertySet& p = interact_->props;
    p.copyFrom(d);
    p.definePointer(kOfxPropEffectInstance, {effect_.get()}, true, 1);
    p.definePointer(kOfxPropInstanceData, {nullptr}, false, 1);
    p.defineDouble(kOfxInteractPropPixelScale, {1.0, 1.0}, true, 2);
    p.defineDouble(kOfxInteractPropBackgroundColour, {0.0, 0.0, 0.0}, true, 3);
    p.defineDouble(kOfxInteractPropViewport, {double(width_), double(height_)}, true, 2);
    p.defineString(kOfxInteractPropSlaveToParam, {}, false, -1);
    p.defineDouble(kOfxInteractPropSuggestedColour, {1.0, 1.0, 1.0}, true, 3);
    r = callInteract(kOfxActionCreateInstance, nullptr);
    if (!r.ok()) interact_.reset();
    return r;
}

ActionResult Instance::overlayDestroy() {
    if (!interact_) return ActionResult{kOfxStatOK, false, ""};
    ActionResult r = callInteract(kOfxActionDestroyInstance, nullptr);
    interact_.reset();
    interactDescriptor_.reset();
    return r;
}

ActionResult Instance::overlayDraw(double time, const double pixelScale[2]) {
    // Every overlay action creates the interact on first use.
    ActionResult r = overlayCreate();
    if (!r.ok()) return r;
    DrawContext ctx;
    PropertySet in("inArgs");
    in.definePointer(kOfxPropEffectInstance, {effect_.get()});
    in.definePointer(kOfxInteractPropDrawContext, {&ctx});
    in.defineDouble(kOfxInteractPropPixelScale, {pixelScale[0], pixelScale[1]});
    in.defineDouble(kOfxInteractPropBackgroundColour, {0.0, 0.0, 0.0});
    in.defineDouble(kOfxInteractPropViewport, {double(width_), double(height_)});
    in.defineDouble(kOfxPropTime, {time});
    in.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    interact_->props.defineDouble(kOfxInteractPropPixelScale, {pixelScale[0], pixelScale[1]}, true, 2);
    host().time = time;
    return callInteract(kOfxInteractActionDraw, &in);
}

ActionResult Instance::overlayPen(const char* action, const PenEvent& pen) {
    ActionResult r = overlayCreate();
    if (!r.ok()) return r;
    PropertySet in("inArgs");
    in.definePointer(kOfxPropEffectInstance, {effect_.get()});
    in.defineDouble(kOfxInteractPropPixelScale, {pen.pixelScale[0], pen.pixelScale[1]});
    in.defineDouble(kOfxInteractPropBackgroundColour, {0.0, 0.0, 0.0});
    in.defineDouble(kOfxPropTime, {pen.time});
    in.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    in.defineDouble(kOfxInteractPropPenPosition, {pen.x, pen.y});
    // The viewport position divides by the pixel scale and flips y against height_. With pen (100,
    // 50), scale 1 and height 360, the position is (100, 310). A zero or negative scale counts as
    // 1.
    in.defineInt(kOfxInteractPropPenViewportPosition,
                 {static_cast<int>(std::lround(pen.x / (pen.pixelScale[0] > 0 ? pen.pixelScale[0] : 1))),
                  static_cast<int>(std::lround(height_ - pen.y / (pen.pixelScale[1] > 0 ? pen.pixelScale[1] : 1)))});
    in.defineDouble(kOfxInteractPropPenPressure, {pen.pressure});
    interact_->props.defineDouble(kOfxInteractPropPixelScale, {pen.pixelScale[0], pen.pixelScale[1]}, true, 2);
    host().time = pen.time;
    return callInteract(action, &in);
}

ActionResult Instance::overlayKey(const char* action, int keySym, const std::string& keyString, double time) {
    ActionResult r = overlayCreate();
    if (!r.ok()) return r;
    PropertySet in("inArgs");
    in.definePointer(kOfxPropEffectInstance, {effect_.get()});
    in.defineInt(kOfxPropKeySym, {keySym});
    in.defineString(kOfxPropKeyString, {keyString});
    in.defineDouble(kOfxPropTime, {time});
    in.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    host().time = time;
    return callInteract(action, &in);
}

ActionResult Instance::overlayFocus(const char* action, double time) {
    ActionResult r = overlayCreate();
    if (!r.ok()) return r;
    PropertySet in("inArgs");
    in.definePointer(kOfxPropEffectInstance, {effect_.get()});
    // Focus events always carry unit pixel scale and render scale.
    in.defineDouble(kOfxInteractPropPixelScale, {1.0, 1.0});
    in.defineDouble(kOfxInteractPropBackgroundColour, {0.0, 0.0, 0.0});
    in.defineDouble(kOfxPropTime, {time});
    in.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    return callInteract(action, &in);
}

}  // namespace ofxhost
