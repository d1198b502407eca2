// A small image effect written directly against the OpenFX C API (no
// support library), so that the host is proven on a plug-in that shares none
// of the project's code. Two plug-ins live in the binary:
//
//   org.ofxhost.test.Gain  out = (invert ? 1 - in : in) * gain + offset, with
//                          modes that crash, throw, fail, hang, ask for identity or
//                          write into the source,
//                          parameter writes from instance-changed and from an
//                          overlay interact, and an optional CUDA path.
//   org.ofxhost.test.Bare  describes itself and fills the output with one colour.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ofxCore.h"
#include "ofxDrawSuite.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKeySyms.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxProperty.h"

#ifdef CAPI_TEST_CUDA
#include <cuda_runtime.h>
#endif

namespace {

// The host passes this in through setHost before the load action; onLoad fetches every suite from
// it.
OfxHost* g_host = nullptr;
const OfxPropertySuiteV1* g_prop = nullptr;
const OfxImageEffectSuiteV1* g_effect = nullptr;
const OfxParameterSuiteV1* g_param = nullptr;
const OfxMessageSuiteV1* g_message = nullptr;
const OfxMultiThreadSuiteV1* g_thread = nullptr;
const OfxInteractSuiteV1* g_interact = nullptr;
const OfxDrawSuiteV1* g_draw = nullptr;

// The values are the indexes of the "mode" choice options, so this order must match the modes[]
// list in gainDescribeInContext.
enum Mode { kNormal = 0, kCrash, kThrow, kFail, kIdentity, kHang, kWriteInRender, kWriteSource };

OfxStatus onLoad() {
    // Without a host set by setHost there is nothing to fetch suites from.
    if (!g_host) return kOfxStatErrMissingHostFeature;
    g_prop = static_cast<const OfxPropertySuiteV1*>(g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1));
    g_effect = static_cast<const OfxImageEffectSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1));
    g_param = static_cast<const OfxParameterSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1));
    g_message = static_cast<const OfxMessageSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxMessageSuite, 1));
    g_thread = static_cast<const OfxMultiThreadSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxMultiThreadSuite, 1));
    g_interact = static_cast<const OfxInteractSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxInteractSuite, 1));
    g_draw = static_cast<const OfxDrawSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxDrawSuite, 1));
    // An unknown suite must come back null.
    if (g_host->fetchSuite(g_host->host, "NoSuchSuite", 1)) return kOfxStatFailed;
    // Only the property, effect, parameter and thread suites are required; the message, interact
    // and draw suites may be null, and the code that uses them checks first.
    return g_prop && g_effect && g_param && g_thread ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

OfxPropertySetHandle effectProps(OfxImageEffectHandle e) {
    OfxPropertySetHandle p = nullptr;
    g_effect->getPropertySet(e, &p);
    return p;
}

// Looks up a parameter by name on the instance's parameter set. The statuses of both calls are
// ignored.
OfxParamHandle param(OfxImageEffectHandle e, const char* name) {
    OfxParamSetHandle ps = nullptr;
    g_effect->getParamSet(e, &ps);
    OfxParamHandle h = nullptr;
    g_param->paramGetHandle(ps, name, &h, nullptr);
    return h;
}

// ---- Gain -----------------------------------------------------------------

OfxStatus gainOverlayMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle);

OfxStatus gainDescribe(OfxImageEffectHandle e) {
    OfxPropertySetHandle p = effectProps(e);
    g_prop->propSetString(p, kOfxPropLabel, 0, "Test Gain");
    g_prop->propSetString(p, kOfxImageEffectPluginPropGrouping, 0, "Tests");
    g_prop->propSetString(p, kOfxPropPluginDescription, 0, "Multiplies, offsets and inverts its input");
    g_prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    g_prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextGeneral);
    g_prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    g_prop->propSetInt(p, kOfxImageEffectPropSupportsTiles, 0, 1);
    g_prop->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
#ifdef CAPI_TEST_CUDA
    g_prop->propSetString(p, kOfxImageEffectPropCudaRenderSupported, 0, "true");
    g_prop->propSetString(p, kOfxImageEffectPropCudaStreamSupported, 0, "true");
#endif
    // Optional: a host may refuse it, which must not fail describe.
    g_prop->propSetInt(p, kOfxImageEffectInstancePropSequentialRender, 0, 2);
    // The overlay entry point is handed to the host as a pointer in the descriptor.
    g_prop->propSetPointer(p, kOfxImageEffectPluginPropOverlayInteractV1, 0, reinterpret_cast<void*>(&gainOverlayMain));
    return kOfxStatOK;
}

// Returns the new parameter's property set so the caller can add more properties, or null if the
// definition fails.
OfxPropertySetHandle defineParam(OfxParamSetHandle ps, const char* type, const char* name, const char* label) {
    OfxPropertySetHandle p = nullptr;
    if (g_param->paramDefine(ps, type, name, &p) != kOfxStatOK) return nullptr;
    g_prop->propSetString(p, kOfxPropLabel, 0, label);
    return p;
}

OfxStatus gainDescribeInContext(OfxImageEffectHandle e, OfxPropertySetHandle in) {
    char* context = nullptr;
    g_prop->propGetString(in, kOfxImageEffectPropContext, 0, &context);
    OfxPropertySetHandle c = nullptr;
    g_effect->clipDefine(e, kOfxImageEffectSimpleSourceClipName, &c);
    g_prop->propSetString(c, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    // The optional "Matte" clip exists only in the general context; the filter context has just
    // Source and Output.
    if (context && std::strcmp(context, kOfxImageEffectContextGeneral) == 0) {
        g_effect->clipDefine(e, "Matte", &c);
        g_prop->propSetString(c, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
        g_prop->propSetInt(c, kOfxImageClipPropOptional, 0, 1);
    }
    g_effect->clipDefine(e, kOfxImageEffectOutputClipName, &c);
    g_prop->propSetString(c, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);

    OfxParamSetHandle ps = nullptr;
    g_effect->getParamSet(e, &ps);
    OfxPropertySetHandle p = defineParam(ps, kOfxParamTypeDouble, "gain", "Gain");
    g_prop->propSetDouble(p, kOfxParamPropDefault, 0, 1.0);
    // Values set outside 0 to 10 are held at these limits; the host's range test depends on them.
    g_prop->propSetDouble(p, kOfxParamPropMin, 0, 0.0);
    g_prop->propSetDouble(p, kOfxParamPropMax, 0, 10.0);
    g_prop->propSetDouble(p, kOfxParamPropDisplayMin, 0, 0.0);
    g_prop->propSetDouble(p, kOfxParamPropDisplayMax, 0, 4.0);
    g_prop->propSetDouble(p, kOfxParamPropIncrement, 0, 0.01);
    g_prop->propSetInt(p, kOfxParamPropDigits, 0, 3);
    g_prop->propSetString(p, kOfxParamPropHint, 0, "Multiplies every channel");

    p = defineParam(ps, kOfxParamTypeRGBA, "offset", "Offset");
    for (int i = 0; i < 4; ++i) g_prop->propSetDouble(p, kOfxParamPropDefault, i, 0.0);

    p = defineParam(ps, kOfxParamTypeBoolean, "invert", "Invert");
    g_prop->propSetInt(p, kOfxParamPropDefault, 0, 0);

    p = defineParam(ps, kOfxParamTypeChoice, "mode", "Mode");
    const char* modes[] = {"Normal", "Crash", "Throw", "Fail", "Identity", "Hang", "WriteInRender", "WriteSource"};
    // Option i of the choice is the Mode enum value i, which is how gainRender and gainIsIdentity
    // compare the value with kFail and the others.
    for (int i = 0; i < 8; ++i) g_prop->propSetString(p, kOfxParamPropChoiceOption, i, modes[i]);

    p = defineParam(ps, kOfxParamTypeString, "note", "Note");
    g_prop->propSetString(p, kOfxParamPropDefault, 0, "hello");
    g_prop->propSetString(p, kOfxParamPropStringMode, 0, kOfxParamStringIsMultiLine);

    p = defineParam(ps, kOfxParamTypeGroup, "grp", "Counters");
    g_prop->propSetInt(p, kOfxParamPropGroupOpen, 0, 0);
    p = defineParam(ps, kOfxParamTypeInteger, "counter", "Counter");
    g_prop->propSetString(p, kOfxParamPropParent, 0, "grp");
    // "counter" does not animate, so the plug-in writes it with paramSetValue and no time.
    g_prop->propSetInt(p, kOfxParamPropAnimates, 0, 0);
    p = defineParam(ps, kOfxParamTypeDouble2D, "center", "Center");
    // The default centre of 0.5, 0.5 places the overlay's cross in the middle of the project.
    g_prop->propSetDouble(p, kOfxParamPropDefault, 0, 0.5);
    g_prop->propSetDouble(p, kOfxParamPropDefault, 1, 0.5);
    p = defineParam(ps, kOfxParamTypeDouble, "tap", "Tap");
    p = defineParam(ps, kOfxParamTypePushButton, "bump", "Bump");
    g_prop->propSetInt(p, kOfxParamPropSecret, 0, 0);

    p = defineParam(ps, kOfxParamTypePage, "Main", "Main");
    g_prop->propSetString(p, kOfxParamPropPageChild, 0, "gain");
    g_prop->propSetString(p, kOfxParamPropPageChild, 1, "offset");
    g_prop->propSetString(p, kOfxParamPropPageChild, 2, "mode");
    return kOfxStatOK;
}

// Reads an integer, boolean or choice parameter at the given time; v stays 0 (kNormal, or false)
// if the suite does not write it.
int getInt(OfxImageEffectHandle e, const char* name, double time) {
    int v = 0;
    g_param->paramGetValueAtTime(param(e, name), time, &v);
    return v;
}

// The shared description of one render, handed to every thread. The window is x1, y1, x2, y2 in
// the same coordinates as the image bounds, and srcX1/srcY1 and dstX1/dstY1 are the bounds origins
// used to turn window coordinates into offsets in the buffers.
struct RenderJob {
    const char* src;
    // The row stride in bytes. It may be larger than the width times 16 when the host pads its
    // rows.
    int srcRowBytes;
    int srcX1, srcY1;
    char* dst;
    int dstRowBytes;
    int dstX1, dstY1;
    int window[4];
    double gain;
    double offset[4];
    bool invert;
};

// The thread with a given index handles rows index, index + count, index + 2 * count and so on.
// For example, 5 rows on 3 threads give thread 0 rows 0 and 3, thread 1 rows 1 and 4, and thread 2
// row 2. Rows never overlap, so the threads need no locking.
void renderRows(unsigned int index, unsigned int count, void* arg) {
    const RenderJob& j = *static_cast<RenderJob*>(arg);
    const int rows = j.window[3] - j.window[1];
    for (int r = static_cast<int>(index); r < rows; r += static_cast<int>(count)) {
        const int y = j.window[1] + r;
        // The product is done in long so that the byte offset of a tall image does not overflow
        // int.
        const float* s = reinterpret_cast<const float*>(j.src + static_cast<long>(y - j.srcY1) * j.srcRowBytes);
        float* d = reinterpret_cast<float*>(j.dst + static_cast<long>(y - j.dstY1) * j.dstRowBytes);
        for (int x = j.window[0]; x < j.window[2]; ++x) {
            // Each pixel is four floats, RGBA.
            const float* sp = s + 4 * (x - j.srcX1);
            float* dp = d + 4 * (x - j.dstX1);
            for (int c = 0; c < 4; ++c) {
                // The arithmetic runs in double and is rounded to float only when stored; the
                // offset is added per channel, alpha included.
                const double v = j.invert ? 1.0 - sp[c] : sp[c];
                dp[c] = static_cast<float>(v * j.gain + j.offset[c]);
            }
        }
    }
}

OfxStatus gainRender(OfxImageEffectHandle e, OfxPropertySetHandle in) {
    double time = 0;
    g_prop->propGetDouble(in, kOfxPropTime, 0, &time);
    RenderJob job{};
    g_prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, job.window);
    // The mode is checked before any image is fetched, so the fail, throw, hang and crash modes
    // never hold an image.
    const int mode = getInt(e, "mode", time);
    if (mode == kFail) return kOfxStatFailed;
    if (mode == kThrow) throw std::runtime_error("render refused on purpose");
    if (mode == kHang)
        for (;;) sleep(1);
    // A crash as the host sees one: the signal itself (a store through a null
    // pointer would be stopped earlier by the undefined-behaviour checks of a
    // sanitizer build).
    if (mode == kCrash) std::raise(SIGSEGV);
    // A plug-in that counts its renders in a parameter (renders may run at once).
    if (mode == kWriteInRender) {
        int n = 0;
        g_param->paramGetValue(param(e, "counter"), &n);
        // This read and this write are two separate calls, so renders running at the same time can
        // read the same count.
        g_param->paramSetValue(param(e, "counter"), n + 1);
    }
    g_param->paramGetValueAtTime(param(e, "gain"), time, &job.gain);
    g_param->paramGetValueAtTime(param(e, "offset"), time, &job.offset[0], &job.offset[1], &job.offset[2],
                                 &job.offset[3]);
    job.invert = getInt(e, "invert", time) != 0;

    OfxImageClipHandle srcClip = nullptr, dstClip = nullptr;
    g_effect->clipGetHandle(e, kOfxImageEffectSimpleSourceClipName, &srcClip, nullptr);
    g_effect->clipGetHandle(e, kOfxImageEffectOutputClipName, &dstClip, nullptr);
    OfxPropertySetHandle src = nullptr, dst = nullptr;
    // If the output image cannot be fetched, the source is released before returning so that no
    // image stays held.
    if (g_effect->clipGetImage(srcClip, time, nullptr, &src) != kOfxStatOK) return kOfxStatFailed;
    if (g_effect->clipGetImage(dstClip, time, nullptr, &dst) != kOfxStatOK) {
        g_effect->clipReleaseImage(src);
        return kOfxStatFailed;
    }
    void* srcData = nullptr;
    void* dstData = nullptr;
    int sb[4], db[4];
    g_prop->propGetPointer(src, kOfxImagePropData, 0, &srcData);
    g_prop->propGetPointer(dst, kOfxImagePropData, 0, &dstData);
    g_prop->propGetInt(src, kOfxImagePropRowBytes, 0, &job.srcRowBytes);
    g_prop->propGetInt(dst, kOfxImagePropRowBytes, 0, &job.dstRowBytes);
    g_prop->propGetIntN(src, kOfxImagePropBounds, 4, sb);
    g_prop->propGetIntN(dst, kOfxImagePropBounds, 4, db);
    job.srcX1 = sb[0];
    job.srcY1 = sb[1];
    job.dstX1 = db[0];
    job.dstY1 = db[1];

    int cuda = 0;
    g_prop->propGetInt(in, kOfxImageEffectPropCudaEnabled, 0, &cuda);
    OfxStatus st = kOfxStatOK;
    if (cuda) {
#ifdef CAPI_TEST_CUDA
        // Device images: bring them to host memory, work there, send back.
        void* stream = nullptr;
        g_prop->propGetPointer(in, kOfxImageEffectPropCudaStream, 0, &stream);
        if (g_message)
            g_message->message(e, kOfxMessageLog, nullptr, "CUDA render, stream %s", stream ? "given" : "missing");
        // Copies whole images, the row stride times the bounds height, so any row padding comes
        // along.
        const size_t srcBytes = static_cast<size_t>(job.srcRowBytes) * (sb[3] - sb[1]);
        const size_t dstBytes = static_cast<size_t>(job.dstRowBytes) * (db[3] - db[1]);
        std::string hostSrc(srcBytes, '\0'), hostDst(dstBytes, '\0');
        if (cudaMemcpy(&hostSrc[0], srcData, srcBytes, cudaMemcpyDeviceToHost) != cudaSuccess ||
            cudaMemcpy(&hostDst[0], dstData, dstBytes, cudaMemcpyDeviceToHost) != cudaSuccess) {
            st = kOfxStatFailed;
        } else {
            job.src = hostSrc.data();
            job.dst = &hostDst[0];
            // Passing 0 as the thread count leaves the number of threads to the host.
            g_thread->multiThread(renderRows, 0, &job);
            if (cudaMemcpy(dstData, hostDst.data(), dstBytes, cudaMemcpyHostToDevice) != cudaSuccess)
                st = kOfxStatFailed;
        }
#else
        // A build without CUDA refuses a render the host has asked for on CUDA.
        st = kOfxStatErrUnsupported;
#endif
    } else {
        job.src = static_cast<const char*>(srcData);
        job.dst = static_cast<char*>(dstData);
        g_thread->multiThread(renderRows, 0, &job);
    }
    // A plug-in that scribbles on its source once it has rendered (which a
    // plug-in must not do: inputs are the host's).
    if (mode == kWriteSource && st == kOfxStatOK) {
        // Overwrites the first source pixel, 16 bytes, after the output is written, and only when
        // the render has succeeded.
        const float scribble[4] = {9, 9, 9, 9};
        if (!cuda) {
            std::memcpy(srcData, scribble, sizeof scribble);
        } else {
#ifdef CAPI_TEST_CUDA
            if (cudaMemcpy(srcData, scribble, sizeof scribble, cudaMemcpyHostToDevice) != cudaSuccess)
                st = kOfxStatFailed;
#endif
        }
    }
    // Both images are released on every path that fetched them, whatever the status.
    g_effect->clipReleaseImage(src);
    g_effect->clipReleaseImage(dst);
    return st;
}

OfxStatus gainIsIdentity(OfxImageEffectHandle e, OfxPropertySetHandle in, OfxPropertySetHandle out) {
    double time = 0;
    g_prop->propGetDouble(in, kOfxPropTime, 0, &time);
    // In every mode except Identity the host is told to render normally.
    if (getInt(e, "mode", time) != kIdentity) return kOfxStatReplyDefault;
    // Names the Source clip as the one whose image is passed through unchanged.
    g_prop->propSetString(out, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
    return kOfxStatOK;
}

OfxStatus gainInstanceChanged(OfxImageEffectHandle e, OfxPropertySetHandle in) {
    char* name = nullptr;
    char* reason = nullptr;
    g_prop->propGetString(in, kOfxPropName, 0, &name);
    g_prop->propGetString(in, kOfxPropChangeReason, 0, &reason);
    // Both the parameter name and the reason are needed to decide what to do.
    if (!name || !reason) return kOfxStatFailed;
    // Reacts to user edits only, so its own writes do not loop.
    if (std::strcmp(reason, kOfxChangeUserEdited) != 0) return kOfxStatReplyDefault;
    OfxParamHandle counter = param(e, "counter");
    int v = 0;
    g_param->paramGetValue(counter, &v);
    // A gain edit adds 1 to the counter, for example 0 to 1.
    if (std::strcmp(name, "gain") == 0) return g_param->paramSetValue(counter, v + 1);
    if (std::strcmp(name, "bump") == 0) {
        // Bytes that are not UTF-8, as a plug-in may pass on from a file name.
        if (g_message) g_message->message(e, kOfxMessageLog, nullptr, "bumped from caf\xE9 \xFF");
        // A bump press adds 10 to the counter.
        return g_param->paramSetValue(counter, v + 10);
    }
    return kOfxStatReplyDefault;
}

// The host passes the instance handle as const void*; it is cast back to an effect handle for
// every action, including those that do not use it.
OfxStatus gainMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
    OfxImageEffectHandle e = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0) return onLoad();
    if (std::strcmp(action, kOfxActionDescribe) == 0) return gainDescribe(e);
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return gainDescribeInContext(e, in);
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) return gainRender(e, in);
    if (std::strcmp(action, kOfxImageEffectActionIsIdentity) == 0) return gainIsIdentity(e, in, out);
    if (std::strcmp(action, kOfxActionInstanceChanged) == 0) return gainInstanceChanged(e, in);
    // Create and destroy need no work, but they must report success.
    if (std::strcmp(action, kOfxActionCreateInstance) == 0 || std::strcmp(action, kOfxActionDestroyInstance) == 0)
        return kOfxStatOK;
    return kOfxStatReplyDefault;
}

// Overlay: draws a cross at "center" (in normalised coordinates) and the
// text "center"; a pen-down within 10 pixels of the cross moves it; F1
// keys "tap" at the event time.
OfxStatus gainOverlayMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
    // These three actions are answered before "in" is read, so they also succeed when it is null.
    if (std::strcmp(action, kOfxActionDescribe) == 0 || std::strcmp(action, kOfxActionCreateInstance) == 0 ||
        std::strcmp(action, kOfxActionDestroyInstance) == 0)
        return kOfxStatOK;
    if (!in) return kOfxStatReplyDefault;
    void* effectPtr = nullptr;
    g_prop->propGetPointer(in, kOfxPropEffectInstance, 0, &effectPtr);
    OfxImageEffectHandle e = static_cast<OfxImageEffectHandle>(effectPtr);
    double size[2] = {0, 0};
    g_prop->propGetDoubleN(effectProps(e), kOfxImageEffectPropProjectSize, 2, size);
    double c[2] = {0, 0};
    g_param->paramGetValue(param(e, "center"), &c[0], &c[1]);
    // Turns the normalised centre into project coordinates; for example, 0.5 * 640 = 320 and 0.5 *
    // 360 = 180.
    const double cx = c[0] * size[0], cy = c[1] * size[1];
    if (std::strcmp(action, kOfxInteractActionDraw) == 0) {
        void* ctxPtr = nullptr;
        g_prop->propGetPointer(in, kOfxInteractPropDrawContext, 0, &ctxPtr);
        OfxDrawContextHandle ctx = static_cast<OfxDrawContextHandle>(ctxPtr);
        if (!g_draw || !ctx) return kOfxStatReplyDefault;
        const OfxRGBAColourF white = {1, 1, 1, 1};
        g_draw->setColour(ctx, &white);
        g_draw->setLineWidth(ctx, 2.0f);
        const OfxPointD pts[4] = {{cx - 10, cy}, {cx + 10, cy}, {cx, cy - 10}, {cx, cy + 10}};
        // The four points form two line pairs: a horizontal and a vertical stroke, each 20 long,
        // crossing at the centre.
        g_draw->draw(ctx, kOfxDrawPrimitiveLines, pts, 4);
        // The label is placed 20 below the centre in y.
        const OfxPointD at = {cx, cy - 20};
        g_draw->drawText(ctx, "center", &at, 0);
        return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxInteractActionPenDown) == 0) {
        double pen[2] = {0, 0};
        g_prop->propGetDoubleN(in, kOfxInteractPropPenPosition, 2, pen);
        // The test is inclusive, so a pen exactly 10 away still hits. A miss returns ReplyDefault
        // so the host can handle the event itself.
        if (pen[0] < cx - 10 || pen[0] > cx + 10 || pen[1] < cy - 10 || pen[1] > cy + 10) return kOfxStatReplyDefault;
        return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxInteractActionPenUp) == 0) {
        double pen[2] = {0, 0};
        g_prop->propGetDoubleN(in, kOfxInteractPropPenPosition, 2, pen);
        OfxParamSetHandle ps = nullptr;
        g_effect->getParamSet(e, &ps);
        // Brackets the write with a begin and an end, so the host records it as one edit named
        // "move".
        g_param->paramEditBegin(ps, "move");
        // Divides by the project size to store normalised values; a pen at 64, 36 in a 640x360
        // project gives 0.1, 0.1.
        g_param->paramSetValue(param(e, "center"), pen[0] / size[0], pen[1] / size[1]);
        g_param->paramEditEnd(ps);
        return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxInteractActionKeyDown) == 0) {
        int key = 0;
        double time = 0;
        g_prop->propGetInt(in, kOfxPropKeySym, 0, &key);
        g_prop->propGetDouble(in, kOfxPropTime, 0, &time);
        if (key != kOfxKey_F1) return kOfxStatReplyDefault;
        // Sets a key at the event time, not the current value, so "tap" gets a keyframe at that
        // time.
        return g_param->paramSetValueAtTime(param(e, "tap"), time, 1.0);
    }
    return kOfxStatReplyDefault;
}

// ---- Bare -----------------------------------------------------------------

OfxStatus bareMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
    OfxImageEffectHandle e = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0) return onLoad();
    if (std::strcmp(action, kOfxActionDescribe) == 0) {
        OfxPropertySetHandle p = effectProps(e);
        g_prop->propSetString(p, kOfxPropLabel, 0, "Bare");
        // Bare supports only the generator context, so its one clip is the output defined below.
        g_prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextGenerator);
        g_prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
        return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
        OfxPropertySetHandle c = nullptr;
        return g_effect->clipDefine(e, kOfxImageEffectOutputClipName, &c);
    }
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        OfxImageClipHandle clip = nullptr;
        g_effect->clipGetHandle(e, kOfxImageEffectOutputClipName, &clip, nullptr);
        OfxPropertySetHandle img = nullptr;
        double time = 0;
        g_prop->propGetDouble(in, kOfxPropTime, 0, &time);
        if (g_effect->clipGetImage(clip, time, nullptr, &img) != kOfxStatOK) return kOfxStatFailed;
        void* data = nullptr;
        int b[4], rowBytes = 0;
        g_prop->propGetPointer(img, kOfxImagePropData, 0, &data);
        g_prop->propGetIntN(img, kOfxImagePropBounds, 4, b);
        g_prop->propGetInt(img, kOfxImagePropRowBytes, 0, &rowBytes);
        // Fills the whole of the image bounds, not a render window. Rows are found with the row
        // stride, and x runs from 0 relative to the bounds.
        for (int y = b[1]; y < b[3]; ++y) {
            float* row = reinterpret_cast<float*>(static_cast<char*>(data) + static_cast<long>(y - b[1]) * rowBytes);
            for (int x = 0; x < b[2] - b[0]; ++x) {
                row[4 * x + 0] = 0.25f;
                row[4 * x + 1] = 0.5f;
                row[4 * x + 2] = 0.75f;
                row[4 * x + 3] = 1.0f;
            }
        }
        // The image is deliberately not released: the host reports the leak.
        return kOfxStatOK;
    }
    return kOfxStatReplyDefault;
}

// Both plug-ins share this entry point, so they use one host pointer and one set of suites.
void setHost(OfxHost* host) { g_host = host; }

// The fields are the API, the API version, the identifier, the major and minor versions (1.2 and
// 0.1), and the two entry points.
OfxPlugin g_plugins[2] = {
    {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.Gain", 1, 2, setHost, gainMain},
    {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.Bare", 0, 1, setHost, bareMain},
};

}  // namespace

extern "C" {
// The count must equal the number of entries in g_plugins.
__attribute__((visibility("default"))) int OfxGetNumberOfPlugins(void) { return 2; }
__attribute__((visibility("default"))) OfxPlugin* OfxGetPlugin(int nth) {
    // An index outside 0 to 1 returns null rather than reading past the array.
    return nth >= 0 && nth < 2 ? &g_plugins[nth] : nullptr;
}
}
