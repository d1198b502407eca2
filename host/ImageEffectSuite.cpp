// The image effect suite: effect and clip handles, images, image memory.
#include <cstdlib>
#include <cstring>

#include "host/Handles.h"
#include "host/Host.h"
#include "host/Instance.h"
#include "host/Objects.h"
#include "host/Suites.h"
#include "ofxImageEffect.h"

namespace ofxhost {

namespace {

// A property set's handle is its own address, valid as long as the object holding it lives.
OfxPropertySetHandle handleOf(PropertySet& p) { return reinterpret_cast<OfxPropertySetHandle>(&p); }

// Callers treat a null result as a bad handle.
EffectObject* effectOf(OfxImageEffectHandle h) { return handleCast<EffectObject>(h, HandleKind::Effect); }
Clip* clipOf(OfxImageClipHandle h) { return handleCast<Clip>(h, HandleKind::Clip); }

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* props) {
    EffectObject* e = effectOf(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!props) return kOfxStatErrValue;
    *props = handleOf(e->props);
    return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* params) {
    EffectObject* e = effectOf(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!params) return kOfxStatErrValue;
    *params = reinterpret_cast<OfxParamSetHandle>(&e->params);
    return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* props) {
    EffectObject* e = effectOf(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!name || !*name) return kOfxStatErrValue;
    // Only a context descriptor may define clips, and a name already defined is refused with
    // kOfxStatErrExists rather than replaced.
    if (e->role != EffectRole::ContextDescriptor) return kOfxStatErrUnsupported;
    if (e->findClip(name)) return kOfxStatErrExists;
    auto c = std::make_unique<Clip>(e, name);
    defineClipDefaults(c->props, name);
    // Without a current host the clip's properties get no rejected list.
    if (Host* host = Host::current()) c->props.setRejected(&host->options().rejected);
    // The pointer is taken before the move; unique_ptr keeps the Clip at one address, so the
    // returned property handle stays valid as clips grows.
    Clip* raw = c.get();
    e->clips.push_back(std::move(c));
    if (props) *props = handleOf(raw->props);
    return kOfxStatOK;
}

OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
    EffectObject* e = effectOf(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!name || !clip) return kOfxStatErrValue;
    Clip* c = e->findClip(name);
    // An unknown name is kOfxStatErrUnknown, not a bad handle; props stays optional.
    if (!c) return kOfxStatErrUnknown;
    *clip = reinterpret_cast<OfxImageClipHandle>(c);
    if (props) *props = handleOf(c->props);
    return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle* props) {
    Clip* c = clipOf(h);
    if (!c) return kOfxStatErrBadHandle;
    if (!props) return kOfxStatErrValue;
    *props = handleOf(c->props);
    return kOfxStatOK;
}

OfxStatus clipGetImage(OfxImageClipHandle h, OfxTime time, const OfxRectD* region, OfxPropertySetHandle* image) {
    Clip* c = clipOf(h);
    if (!c) return kOfxStatErrBadHandle;
    if (!image) return kOfxStatErrValue;
    *image = nullptr;
    if (!c->effect || !c->effect->instance) return kOfxStatErrBadHandle;
    OfxPropertySetHandle img = c->effect->instance->fetchImage(*c, time);
    if (!img) return kOfxStatFailed;
    *image = img;
    return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle image) {
    // The image must both be a live property set and be released by some instance; either failure
    // is a bad handle.
    if (!PropertySet::isLive(image)) return kOfxStatErrBadHandle;
    return Instance::releaseAnyImage(image) ? kOfxStatOK : kOfxStatErrBadHandle;
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle h, OfxTime time, OfxRectD* bounds) {
    Clip* c = clipOf(h);
    if (!c) return kOfxStatErrBadHandle;
    if (!bounds) return kOfxStatErrValue;
    Instance* inst = c->effect ? c->effect->instance : nullptr;
    if (!inst) return kOfxStatErrBadHandle;
    // An input without pixels has an empty region; the output and inputs with pixels cover the
    // whole project from 0,0 to its width and height, whatever the time.
    if (!c->isOutput() && !c->pixels) {
        *bounds = OfxRectD{0, 0, 0, 0};
        return kOfxStatOK;
    }
    *bounds = OfxRectD{0, 0, double(inst->projectWidth()), double(inst->projectHeight())};
    return kOfxStatOK;
}

int abortRender(OfxImageEffectHandle h) {
    EffectObject* e = effectOf(h);
    // A bad handle or an effect without an instance reads as no abort.
    return e && e->instance && e->instance->abortRequested() ? 1 : 0;
}

// Memory from imageMemoryAlloc, registered as an ImageMemory handle for as long as it exists;
// deleting it unregisters the handle and frees the block.
struct ImageMemory {
    ImageMemory() { registerHandle(this, HandleKind::ImageMemory); }
    ~ImageMemory() {
        unregisterHandle(this);
        std::free(data);
    }
    void* data = nullptr;
    // Unlock stops this at zero; the block does not move whatever the count.
    int locks = 0;
};

OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t nBytes, OfxImageMemoryHandle* memory) {
    if (!memory) return kOfxStatErrValue;
    auto* m = new ImageMemory;
    // A request for 0 bytes takes 1, so success always gives a non-null block.
    m->data = std::malloc(nBytes ? nBytes : 1);
    if (!m->data) {
        // Deleting unregisters the handle again; the caller gets null.
        delete m;
        *memory = nullptr;
        return kOfxStatErrMemory;
    }
    *memory = reinterpret_cast<OfxImageMemoryHandle>(m);
    return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle h) {
    ImageMemory* m = handleCast<ImageMemory>(h, HandleKind::ImageMemory);
    if (!m) return kOfxStatErrBadHandle;
    // Freed whatever the lock count.
    delete m;
    return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle h, void** ptr) {
    ImageMemory* m = handleCast<ImageMemory>(h, HandleKind::ImageMemory);
    if (!m) return kOfxStatErrBadHandle;
    if (!ptr) return kOfxStatErrValue;
    ++m->locks;
    *ptr = m->data;
    return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle h) {
    ImageMemory* m = handleCast<ImageMemory>(h, HandleKind::ImageMemory);
    if (!m) return kOfxStatErrBadHandle;
    if (m->locks > 0) --m->locks;
    return kOfxStatOK;
}

// Filled in member order of OfxImageEffectSuiteV1, so the entries must stay in this sequence.
const OfxImageEffectSuiteV1 kSuite = {
    getPropertySet,     getParamSet,      clipDefine,       clipGetHandle,
    clipGetPropertySet, clipGetImage,     clipReleaseImage, clipGetRegionOfDefinition,
    abortRender,        imageMemoryAlloc, imageMemoryFree,  imageMemoryLock,
    imageMemoryUnlock,
};

}  // namespace

// The same static table on every call.
const void* imageEffectSuiteV1() { return &kSuite; }

}  // namespace ofxhost
