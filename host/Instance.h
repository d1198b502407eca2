// An effect instance and every action a host runs on it: create, clip
// preferences, region of definition, is-identity, render, instance changed,
// the overlay interact, destroy.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/ActionCall.h"
#include "host/Image.h"
#include "host/ImageLayout.h"
#include "host/Interact.h"
#include "host/Objects.h"
#include "ofxCore.h"

namespace ofxhost {

class Host;
class Plugin;
class SealedImage;
struct RenderState;

struct RenderRequest {
    double time = 0.0;
    double scaleX = 1.0, scaleY = 1.0;
    bool hasWindow = false;
    int window[4] = {0, 0, 0, 0};  // x1 y1 x2 y2 in output pixels
    bool sequential = false;
    bool interactive = false;
    bool checkIdentity = true;  // ask is-identity first and pass through
};

struct RenderOutcome {
    ActionResult result;
    ImageBuffer output;     // full output image (bounds x1,y1 at 0,0)
    bool identity = false;  // the plug-in asked for a pass-through
    std::string identityClip;
    double identityTime = 0.0;
    int unreleasedImages = 0;  // images the plug-in fetched and never released
    std::string error;         // host-side failure (e.g. device memory)
    double renderMs = 0.0;     // the render action alone
    std::string cudaTrace;     // what the render action asked of the CUDA runtime (when traced)
};

struct PenEvent {
    double x = 0, y = 0;  // canonical image coordinates
    double pixelScale[2] = {1, 1};
    double pressure = 1.0;
    double time = 0.0;
};

class Instance {
  public:
    Instance(Plugin& plugin, std::string context);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    EffectObject& effect() { return *effect_; }
    Plugin& plugin() { return plugin_; }
    Host& host();
    const std::string& context() const { return context_; }

    // Frame size in pixels; sets the project properties and input regions.
    void setProjectSize(int width, int height);
    int projectWidth() const { return width_; }
    int projectHeight() const { return height_; }
    // Binds an input (null: unconnected). Unknown clip names return false.
    // Renders keep a prepared, read-only copy of the pixels while the binding
    // stands: pixels changed in place show only once they are bound again.
    bool bindInput(const std::string& clip, std::shared_ptr<ImageBuffer> pixels);

    ActionResult create();
    ActionResult destroy();
    bool alive() const { return created_; }

    ActionResult clipPreferences(PropertySet& out);
    ActionResult regionOfDefinition(double time, double sx, double sy, double rod[4]);
    ActionResult isIdentity(double time, const int window[4], double sx, double sy, std::string& clip,
                            double& clipTime);
    ActionResult beginSequence(double first, double last, bool interactive);
    ActionResult endSequence(double first, double last, bool interactive);
    // Renders one frame. Renders of several frames may run at once on one
    // instance (the plug-in's render thread safety permitting): only the
    // render actions overlap; everything around them runs one at a time.
    RenderOutcome render(const RenderRequest& request);
    // The abort check: true once the running render has lasted the host's
    // --abort-after time.
    bool abortRequested();

    ActionResult beginInstanceChanged(const std::string& reason);
    ActionResult instanceChanged(const std::string& type, const std::string& name, const std::string& reason,
                                 double time);
    ActionResult endInstanceChanged(const std::string& reason);
    // A host-side change of a parameter (a user edit by default): writes the
    // value and reports it to the plug-in inside begin/end instance changed.
    ActionResult changeParam(const std::string& name, const std::string& reason, double time);
    ActionResult purgeCaches();

    // Overlay interact (created on first use when the plug-in has one).
    bool hasOverlay() const;
    ActionResult overlayCreate();
    ActionResult overlayDraw(double time, const double pixelScale[2]);
    ActionResult overlayPen(const char* action, const PenEvent& pen);
    ActionResult overlayKey(const char* action, int keySym, const std::string& keyString, double time);
    ActionResult overlayFocus(const char* action, double time);
    ActionResult overlayDestroy();

    // Called by the parameter suite when the plug-in writes a parameter.
    void pluginWroteParam(Param& param);
    // Fetched-image bookkeeping for the image effect suite: images of the
    // render running on this thread, or of the render at that time.
    OfxPropertySetHandle fetchImage(Clip& clip, double time);
    bool releaseImage(OfxPropertySetHandle image);
    // Releases an image fetched from any live instance.
    static bool releaseAnyImage(OfxPropertySetHandle image);

  private:
    ActionResult call(const char* action, PropertySet* in, PropertySet* out);
    ActionResult callInteract(const char* action, PropertySet* in);
    void deliverPendingNotifications();
    bool takePending(std::string& name, size_t& left);
    bool hasPending();
    void clearPending();
    PropertySet& renderArgs(PropertySet& in, double time, double sx, double sy);
    RenderState* findRender(double time);
    bool prepareDeviceImages(RenderState& state, std::string& error);
    // Device buffers kept between frames (by size).
    void* takeDeviceBuffer(size_t bytes, std::string& error);
    void giveDeviceBuffer(void* buffer, size_t bytes);
    void releaseDeviceImages(RenderState& state);
    // The input bound to clip at this size and layout, prepared and sealed
    // on first use and kept while neither changes; null when it could not be
    // sealed (the render then prepares a copy of its own).
    std::shared_ptr<const SealedImage> keptInput(const Clip& clip, int width, int height, const ClipLayout& layout);
    // Drops the images fetched during state's render (all with null) and
    // returns how many there were.
    int dropImagesOf(const RenderState* state);

    Plugin& plugin_;
    std::string context_;
    std::unique_ptr<EffectObject> effect_;
    bool created_ = false;
    int width_ = 0, height_ = 0;
    std::atomic<int> depth_{0};  // nesting of actions in progress
    // Parameters written by the plug-in, reported after the running action;
    // renders on several threads may write at once.
    std::mutex pendingMutex_;
    std::deque<std::string> pending_;
    std::atomic<int> notifyDepth_{0};
    double renderScale_[2] = {1, 1};

    // Rendering state.
    bool cudaRender_ = false;
    void* stream_ = nullptr;
    std::mutex renderSetupMutex_;  // everything of a render but its action
    std::mutex activeMutex_;
    std::vector<RenderState*> activeRenders_;
    // Image storage reused from frame to frame; outcomes handed to the
    // caller give theirs back when they go.
    std::shared_ptr<ImagePool> imagePool_ = std::make_shared<ImagePool>();
    struct KeptInput {
        const Clip* clip = nullptr;
        std::shared_ptr<ImageBuffer> source;  // held, so its address is not reused
        int width = 0, height = 0;
        ClipLayout layout;
        std::shared_ptr<const SealedImage> image;
    };
    std::vector<KeptInput> keptInputs_;
    std::mutex deviceFreeMutex_;
    std::vector<std::pair<size_t, void*>> deviceFree_;
    ImageBuffer retiredOutput_;  // the previous output, with --rotate-outputs
    void* retiredDevice_ = nullptr;
    struct FetchedImage {
        std::unique_ptr<PropertySet> props;
        const RenderState* render = nullptr;
    };
    std::mutex imagesMutex_;
    std::map<const void*, FetchedImage> images_;

    // Overlay interact.
    std::unique_ptr<InteractObject> interactDescriptor_;
    std::unique_ptr<InteractObject> interact_;
};

// OpenFX context name for a short one ("filter" → kOfxImageEffectContextFilter).
std::string contextFromShortName(const std::string& name);
std::string shortContextName(const std::string& context);

}  // namespace ofxhost
