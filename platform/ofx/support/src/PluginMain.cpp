// The two exported entry points and the action dispatch behind them.
// Nothing thrown by a plug-in or by this layer leaves an action: suite
// failures keep their status, exhausted memory reports kOfxStatErrMemory, a
// missing host feature kOfxStatErrMissingHostFeature and anything else
// kOfxStatFailed.

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "HostDescription.h"
#include "ofxsImageEffect.h"
#include "ofxsSupportPrivate.h"

namespace OFX {

// The base destructor does nothing of its own. The registry only stores factory pointers and never
// deletes them.
PluginFactory::~PluginFactory() = default;

namespace {

// Three views of the same factories. factories keeps them in the order first listed, with
// duplicates dropped. plugins holds one host-visible record at the same index as each entry of
// factories. byUid maps each UID to its factory for the lookup in mainEntryStr.
struct Registry {
    std::vector<PluginFactory*> factories;
    std::vector<OfxPlugin> plugins;
    // Keyed by getUID(), the value mainEntryStr receives as uid. A later factory whose UID is
    // already present never reaches any of the three members.
    std::map<std::string, PluginFactory*> byUid;
};

// Every plug-in record stores this same function, so each one forwards the host pointer to the
// same Private::setHost.
void setHostEntry(OfxHost* host) { Private::setHost(host); }

// Lists the program's factories and keeps the first one seen for each UID, then builds one
// OfxPlugin per kept factory. Example: A (uid x), null, B (uid x), C (uid y) give factories [A, C]
// and two plug-in records, A's at index 0 and C's at index 1.
Registry buildRegistry() {
    Registry reg;
    try {
        PluginFactoryArray factories;
        Plugin::getPluginIDs(factories);
        for (PluginFactory* factory : factories) {
            // Null entries and repeated UIDs are skipped, so the plug-in count can be smaller than
            // the list getPluginIDs returns.
            if (factory == nullptr || reg.byUid.count(factory->getUID())) continue;
            reg.factories.push_back(factory);
            reg.byUid[factory->getUID()] = factory;
        }
        // Records are built only after deduplication, so plugins[i] always describes factories[i].
        for (PluginFactory* factory : reg.factories) {
            OfxPlugin plugin;
            plugin.pluginApi = kOfxImageEffectPluginApi;
            plugin.apiVersion = kOfxImageEffectPluginApiVersion;
            // The record keeps the pointer that c_str() returns, not a copy of the text. The host
            // reads it after this function returns, so the string it points into must outlive the
            // registry.
            plugin.pluginIdentifier = factory->getID().c_str();
            plugin.pluginVersionMajor = factory->getMajorVersion();
            plugin.pluginVersionMinor = factory->getMinorVersion();
            plugin.setHost = &setHostEntry;
            plugin.mainEntry = factory->getMainEntry();
            reg.plugins.push_back(plugin);
        }
    } catch (...) {
        // A program whose factories cannot be listed offers no plug-ins.
        reg = Registry();
    }
    return reg;
}

// The plug-in table, built from the program's factories once per load of
// the binary and released when the binary is unloaded.
Registry& registry() {
    // A function-local static, built on the first call from either exported function or from
    // mainEntryStr. C++ runs this initialisation once even when threads arrive together; if it
    // throws, the next call tries again.
    static Registry reg = buildRegistry();
    return reg;
}

// Effect descriptors live from their describe action until unload: the host
// may read what they point at (labels, entry points) at any time.
std::mutex g_descriptorMutex;
// Holds one descriptor per handle passed to describe or describe-in-context, so both actions for
// the same handle fill the same object. Guarded by g_descriptorMutex.
std::map<OfxImageEffectHandle, std::unique_ptr<ImageEffectDescriptor>> g_descriptors;

// Creates the descriptor on the first use of a handle and returns the same one afterwards. The
// reference stays usable after the lock is released because the map owns the object through
// unique_ptr, and only dropDescriptors removes entries.
ImageEffectDescriptor& descriptorFor(OfxImageEffectHandle handle) {
    std::lock_guard<std::mutex> lock(g_descriptorMutex);
    // operator[] inserts an empty slot for a new handle, which the next line fills.
    std::unique_ptr<ImageEffectDescriptor>& slot = g_descriptors[handle];
    if (!slot) slot = std::make_unique<ImageEffectDescriptor>(handle);
    return *slot;
}

// Runs on unload. Any reference handed out by descriptorFor points to a destroyed object
// afterwards.
void dropDescriptors() {
    std::lock_guard<std::mutex> lock(g_descriptorMutex);
    g_descriptors.clear();
}

// Recovers the ImageEffect that the create-instance action stored under kOfxPropInstanceData on
// the handle's property set. It throws a bad-handle suite exception when the handle is null or
// nothing is stored, as after destroy has cleared the pointer.
ImageEffect* instanceFor(OfxImageEffectHandle handle) {
    if (handle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no effect handle");
    PropertySet props;
    OfxPropertySetHandle propHandle = nullptr;
    throwSuiteStatusException(Private::gEffectSuite->getPropertySet(handle, &propHandle));
    props.propSetHandle(propHandle);
    auto* effect = static_cast<ImageEffect*>(props.propGetPointer(kOfxPropInstanceData, 0, false));
    if (effect == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no effect instance behind this handle");
    return effect;
}

// Starts at full scale (1, 1) and overwrites it only when the property has at least two values. A
// missing or one-value property keeps 1, 1.
OfxPointD readRenderScale(const PropertySet& args) {
    OfxPointD scale{1.0, 1.0};
    if (args.propGetDimension(kOfxImageEffectPropRenderScale, false) >= 2) {
        scale.x = args.propGetDouble(kOfxImageEffectPropRenderScale, 0, false);
        scale.y = args.propGetDouble(kOfxImageEffectPropRenderScale, 1, false);
    }
    return scale;
}

// An empty string and text that mapFieldStringToEnum rejects with invalid_argument both give
// eFieldNone, so an unknown field name does not fail the action.
FieldEnum readField(const PropertySet& args, const char* property) {
    const std::string text = args.propGetString(property, 0, false);
    if (text.empty()) return eFieldNone;
    try {
        return mapFieldStringToEnum(text);
    } catch (const std::invalid_argument&) {
        return eFieldNone;
    }
}

// Starts from zeros so the rectangle is defined before propGetIntN fills it. The four values are
// read in x1, y1, x2, y2 order.
OfxRectI readRectI(const PropertySet& args, const char* property) {
    int v[4] = {0, 0, 0, 0};
    args.propGetIntN(property, v, 4);
    return OfxRectI{v[0], v[1], v[2], v[3]};
}

// Shared by render and both sequence-render actions. Each stream or queue pointer is read only
// when its API's flag is set, so a disabled API always leaves a null pointer.
template <class Args>
void readGpuArgs(const PropertySet& in, Args& args) {
    args.isEnabledOpenGLRender = in.propGetInt(kOfxImageEffectPropOpenGLEnabled, 0, false) != 0;
    args.isEnabledCudaRender = in.propGetInt(kOfxImageEffectPropCudaEnabled, 0, false) != 0;
    args.isEnabledOpenCLRender = in.propGetInt(kOfxImageEffectPropOpenCLEnabled, 0, false) != 0;
    args.isEnabledMetalRender = in.propGetInt(kOfxImageEffectPropMetalEnabled, 0, false) != 0;
    args.pCudaStream = args.isEnabledCudaRender ? in.propGetPointer(kOfxImageEffectPropCudaStream, 0, false) : nullptr;
    args.pOpenCLCmdQ =
        args.isEnabledOpenCLRender ? in.propGetPointer(kOfxImageEffectPropOpenCLCommandQueue, 0, false) : nullptr;
    args.pMetalCmdQ =
        args.isEnabledMetalRender ? in.propGetPointer(kOfxImageEffectPropMetalCommandQueue, 0, false) : nullptr;
}

// Anything other than the plug-in-edited or time reason, including an empty or unknown string,
// counts as a user edit.
InstanceChangeReason readChangeReason(const PropertySet& args) {
    const std::string reason = args.propGetString(kOfxPropChangeReason, 0, false);
    if (reason == kOfxChangePluginEdited) return eChangePluginEdit;
    if (reason == kOfxChangeTime) return eChangeTime;
    return eChangeUserEdit;
}

// Collects the render arguments from the host's property set and calls render. It replies OK only
// when render returns normally; anything render throws reaches the catch blocks in mainEntryStr.
OfxStatus renderAction(ImageEffect& effect, const PropertySet& in) {
    RenderArguments args;
    args.time = in.propGetDouble(kOfxPropTime, 0);
    args.renderScale = readRenderScale(in);
    args.renderWindow = readRectI(in, kOfxImageEffectPropRenderWindow);
    args.fieldToRender = readField(in, kOfxImageEffectPropFieldToRender);
    args.sequentialRenderStatus = in.propGetInt(kOfxImageEffectPropSequentialRenderStatus, 0, false) != 0;
    args.interactiveRenderStatus = in.propGetInt(kOfxImageEffectPropInteractiveRenderStatus, 0, false) != 0;
    args.renderQualityDraft = in.propGetInt(kOfxImageEffectPropRenderQualityDraft, 0, false) != 0;
    readGpuArgs(in, args);
    effect.render(args);
    return kOfxStatOK;
}

// identityTime starts at the requested time, so an effect that names a clip but leaves the time
// alone passes through that same frame. Example: at time 12, an effect that sets only clip makes
// the reply carry that clip's name and time 12.
OfxStatus isIdentityAction(ImageEffect& effect, const PropertySet& in, PropertySet& out) {
    IsIdentityArguments args;
    args.time = in.propGetDouble(kOfxPropTime, 0);
    args.renderScale = readRenderScale(in);
    args.renderWindow = readRectI(in, kOfxImageEffectPropRenderWindow);
    args.fieldToRender = readField(in, kOfxImageEffectPropFieldToRender);
    Clip* clip = nullptr;
    double identityTime = args.time;
    // A true answer without a clip is handled like false and gets the default reply.
    if (!effect.isIdentity(args, clip, identityTime) || clip == nullptr) return kOfxStatReplyDefault;
    out.propSetString(kOfxPropName, clip->name(), 0);
    out.propSetDouble(kOfxPropTime, identityTime, 0);
    return kOfxStatOK;
}

// Routes the change to changedParam or changedClip by kOfxPropType. Any other type gets the
// default reply without calling the effect.
OfxStatus instanceChangedAction(ImageEffect& effect, const PropertySet& in) {
    InstanceChangedArgs args;
    args.reason = readChangeReason(in);
    args.time = in.propGetDouble(kOfxPropTime, 0, false);
    args.renderScale = readRenderScale(in);
    const std::string type = in.propGetString(kOfxPropType, 0);
    const std::string name = in.propGetString(kOfxPropName, 0);
    if (type == kOfxTypeParameter) {
        effect.changedParam(args, name);
    } else if (type == kOfxTypeClip) {
        effect.changedClip(args, name);
    } else {
        return kOfxStatReplyDefault;
    }
    return kOfxStatOK;
}

// The part common to begin and end sequence render: the interactive flag, render scale, the two
// render-status flags and the GPU arguments.
template <class Args>
void readSequenceArgs(const PropertySet& in, Args& args) {
    args.isInteractive = in.propGetInt(kOfxPropIsInteractive, 0, false) != 0;
    args.renderScale = readRenderScale(in);
    args.sequentialRenderStatus = in.propGetInt(kOfxImageEffectPropSequentialRenderStatus, 0, false) != 0;
    args.interactiveRenderStatus = in.propGetInt(kOfxImageEffectPropInteractiveRenderStatus, 0, false) != 0;
    readGpuArgs(in, args);
}

// Writes each clip's region of interest into outArgs under a per-clip name, such as
// OfxImageClipPropRoI_Source for a clip named Source. It also records whether anything was set, so
// an effect that sets nothing gets the default reply.
class RoiSetter : public RegionOfInterestSetter {
  public:
    explicit RoiSetter(OfxPropertySetHandle out) : _out(out) {}
    void setRegionOfInterest(const Clip& clip, const OfxRectD& roi) override {
        const std::string property = "OfxImageClipPropRoI_" + clip.name();
        const double v[4] = {roi.x1, roi.y1, roi.x2, roi.y2};
        _out.propSetDoubleN(property.c_str(), v, 4);
        _done = true;
    }
    bool done() const { return _done; }

  private:
    // Wraps the host's out-argument handle given to the constructor.
    PropertySet _out;
    bool _done = false;
};

// Follows the same pattern for frame ranges: min and max are stored under
// OfxImageClipPropFrameRange_ plus the clip name, and done() chooses between OK and the default
// reply.
class FramesSetter : public FramesNeededSetter {
  public:
    explicit FramesSetter(OfxPropertySetHandle out) : _out(out) {}
    void setFramesNeeded(const Clip& clip, const OfxRangeD& range) override {
        const std::string property = "OfxImageClipPropFrameRange_" + clip.name();
        const double v[2] = {range.min, range.max};
        _out.propSetDoubleN(property.c_str(), v, 2);
        _done = true;
    }
    bool done() const { return _done; }

  private:
    PropertySet _out;
    bool _done = false;
};

// Serves every action that needs a live instance, comparing the action string with each known name
// in turn. In and out wrap the host's argument handles once for all branches.
OfxStatus effectAction(const std::string& action, ImageEffect& effect, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs) {
    PropertySet in(inArgs);
    PropertySet out(outArgs);
    if (action == kOfxImageEffectActionRender) return renderAction(effect, in);
    if (action == kOfxImageEffectActionIsIdentity) return isIdentityAction(effect, in, out);
    if (action == kOfxImageEffectActionGetClipPreferences) {
        ClipPreferencesSetter setter(outArgs);
        effect.getClipPreferences(setter);
        // An effect that changed no preference gets the default reply.
        return setter.didSomething() ? kOfxStatOK : kOfxStatReplyDefault;
    }
    if (action == kOfxActionInstanceChanged) return instanceChangedAction(effect, in);
    if (action == kOfxActionBeginInstanceChanged) {
        effect.beginChanged(readChangeReason(in));
        return kOfxStatOK;
    }
    if (action == kOfxActionEndInstanceChanged) {
        effect.endChanged(readChangeReason(in));
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionGetRegionOfDefinition) {
        RegionOfDefinitionArguments args;
        args.time = in.propGetDouble(kOfxPropTime, 0);
        args.renderScale = readRenderScale(in);
        OfxRectD rod{0, 0, 0, 0};
        // The rectangle reaches the host only when getRegionOfDefinition returns true; otherwise
        // the reply is the default.
        if (!effect.getRegionOfDefinition(args, rod)) return kOfxStatReplyDefault;
        const double v[4] = {rod.x1, rod.y1, rod.x2, rod.y2};
        out.propSetDoubleN(kOfxImageEffectPropRegionOfDefinition, v, 4);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionGetRegionsOfInterest) {
        RegionsOfInterestArguments args;
        args.time = in.propGetDouble(kOfxPropTime, 0);
        args.renderScale = readRenderScale(in);
        // Starts at zeros, before the host's requested region is read into it.
        double v[4] = {0, 0, 0, 0};
        in.propGetDoubleN(kOfxImageEffectPropRegionOfInterest, v, 4, false);
        args.regionOfInterest = OfxRectD{v[0], v[1], v[2], v[3]};
        RoiSetter setter(outArgs);
        effect.getRegionsOfInterest(args, setter);
        return setter.done() ? kOfxStatOK : kOfxStatReplyDefault;
    }
    if (action == kOfxImageEffectActionGetFramesNeeded) {
        FramesNeededArguments args;
        args.time = in.propGetDouble(kOfxPropTime, 0);
        FramesSetter setter(outArgs);
        effect.getFramesNeeded(args, setter);
        return setter.done() ? kOfxStatOK : kOfxStatReplyDefault;
    }
    if (action == kOfxImageEffectActionGetTimeDomain) {
        OfxRangeD range{0, 0};
        if (!effect.getTimeDomain(range)) return kOfxStatReplyDefault;
        const double v[2] = {range.min, range.max};
        out.propSetDoubleN(kOfxImageEffectPropFrameRange, v, 2);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionBeginSequenceRender) {
        BeginSequenceRenderArguments args;
        // Starts at zeros, before the host's frame range is read into it.
        double range[2] = {0, 0};
        in.propGetDoubleN(kOfxImageEffectPropFrameRange, range, 2, false);
        args.frameRange = OfxRangeD{range[0], range[1]};
        args.frameStep = in.propGetDouble(kOfxImageEffectPropFrameStep, 0, false);
        readSequenceArgs(in, args);
        effect.beginSequenceRender(args);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionEndSequenceRender) {
        EndSequenceRenderArguments args;
        readSequenceArgs(in, args);
        effect.endSequenceRender(args);
        return kOfxStatOK;
    }
    if (action == kOfxActionPurgeCaches) {
        effect.purgeCaches();
        return kOfxStatOK;
    }
    if (action == kOfxActionSyncPrivateData) {
        effect.syncPrivateData();
        return kOfxStatOK;
    }
    if (action == kOfxActionBeginInstanceEdit) {
        effect.beginEdit();
        return kOfxStatOK;
    }
    if (action == kOfxActionEndInstanceEdit) {
        effect.endEdit();
        return kOfxStatOK;
    }
    // An action that matches none of the names above gets the default reply.
    return kOfxStatReplyDefault;
}

// Load and unload need no handle. Describe and describe-in-context fill the descriptor kept for
// the handle. Create and destroy manage the instance pointer stored on the handle. Every other
// action goes through effectAction on the instance behind the handle.
OfxStatus dispatch(const std::string& action, PluginFactory& factory, const void* handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs) {
    if (action == kOfxActionLoad) {
        Private::fetchSuites();
        factory.load();
        return kOfxStatOK;
    }
    if (action == kOfxActionUnload) {
        factory.unload();
        // This is the only place descriptors are released, so each one lives from its describe
        // action until unload.
        dropDescriptors();
        return kOfxStatOK;
    }
    // Every other action needs the suites; a host that skipped load still
    // gets them fetched here.
    Private::fetchSuites();
    // The host passes the effect handle as const void*; the cast only restores its type.
    auto effectHandle = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (action == kOfxActionDescribe) {
        factory.describe(descriptorFor(effectHandle));
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionDescribeInContext) {
        PropertySet in(inArgs);
        // For describe-in-context the context comes from inArgs, while create-instance reads it
        // from the effect's own property set.
        const ContextEnum context = mapContextStringToEnum(in.propGetString(kOfxImageEffectPropContext, 0));
        factory.describeInContext(descriptorFor(effectHandle), context);
        return kOfxStatOK;
    }
    if (action == kOfxActionCreateInstance) {
        if (effectHandle == nullptr) return kOfxStatErrBadHandle;
        OfxPropertySetHandle propHandle = nullptr;
        throwSuiteStatusException(Private::gEffectSuite->getPropertySet(effectHandle, &propHandle));
        PropertySet props(propHandle);
        const ContextEnum context = mapContextStringToEnum(props.propGetString(kOfxImageEffectPropContext, 0));
        // The unique_ptr owns the new instance until its pointer is stored, so a throw from
        // propSetPointer deletes the instance rather than leaving it unowned.
        std::unique_ptr<ImageEffect> effect(factory.createInstance(effectHandle, context));
        if (!effect) return kOfxStatFailed;
        // The instance is reachable from the handle from now on; the destroy
        // action deletes it.
        props.propSetPointer(kOfxPropInstanceData, effect.get(), 0);
        // From here the handle owns the instance, and only the destroy action deletes it.
        effect.release();
        return kOfxStatOK;
    }
    if (action == kOfxActionDestroyInstance) {
        // instanceFor throws for a handle with no stored instance, so a second destroy reports a
        // bad handle rather than deleting twice.
        ImageEffect* effect = instanceFor(effectHandle);
        PropertySet props(effect->getPropertySet().propSetHandle());
        // The pointer is cleared before the delete, so later actions on this handle stop in
        // instanceFor instead of reaching freed memory.
        props.propSetPointer(kOfxPropInstanceData, nullptr, 0, false);
        delete effect;
        return kOfxStatOK;
    }
    // instanceFor throws bad-handle here when no instance has been created for the handle.
    return effectAction(action, *instanceFor(effectHandle), inArgs, outArgs);
}

}  // namespace

namespace Private {

// Finds the factory by uid and dispatches to it, turning every exception into a status so none
// crosses the C boundary. A null action or uid gives kOfxStatErrValue and an unknown uid gives
// kOfxStatErrBadHandle. A suite exception carrying OK is reported as failed, because the action
// did not finish.
OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid) {
    try {
        if (action == nullptr || uid == nullptr) return kOfxStatErrValue;
        Registry& reg = registry();
        auto it = reg.byUid.find(uid);
        if (it == reg.byUid.end()) return kOfxStatErrBadHandle;
        return dispatch(action, *it->second, handle, inArgs, outArgs);
    } catch (const Exception::Suite& e) {
        return e.status() == kOfxStatOK ? kOfxStatFailed : e.status();
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (const Exception::HostInadequate&) {
        return kOfxStatErrMissingHostFeature;
    } catch (...) {
        return kOfxStatFailed;
    }
}

}  // namespace Private
}  // namespace OFX

extern "C" {

// The first call here builds the registry, which is also when the program's factories are first
// listed.
OfxExport int OfxGetNumberOfPlugins(void) {
    try {
        return static_cast<int>(OFX::registry().plugins.size());
    } catch (...) {
        return 0;
    }
}

// Returns a pointer into the registry's vector, which nothing here changes after it is built.
// Negative or out-of-range indices give null.
OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    try {
        OFX::Registry& reg = OFX::registry();
        if (nth < 0 || static_cast<size_t>(nth) >= reg.plugins.size()) return nullptr;
        return &reg.plugins[static_cast<size_t>(nth)];
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
