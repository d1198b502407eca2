/* A filter written the way a third-party plug-in would be: plain C, no
 * headers of this project, every property, action, suite and value named by
 * its literal text, and the few structs it needs declared by hand (in
 * RawOfxApi.h) with the binary layout every OpenFX host shares.
 *
 * It inverts RGB inside the alpha (out.rgb = gain * (a - rgb), out.a = a),
 * reports premultiplied output, supports the filter and general contexts,
 * may render on several threads at once, and reads images through their own
 * bounds and row bytes (which may be negative). Its description lists the
 * suites it was given at load, so a test sees what the host serves. */

#include <stdio.h>
#include <string.h>

#include "RawOfxApi.h"

/* Set once when the host loads the plug-in, read-only afterwards. */
static Host* gHost;
static const PropertySuite* gProps;
static const ImageEffectSuite* gEffects;
static const ParameterSuite* gParams;
/* At most one of these two is non-null, because load fetches version 1 only when version 2 is
   missing. complain tries version 2 first. */
static const MessageSuiteV1* gMessageV1;
static const MessageSuiteV2* gMessageV2;
/* A space-separated "name/version" entry for each suite the host returned at load, for example
   "OfxPropertySuite/1 OfxImageEffectSuite/1". describe publishes it as the description. */
static char gSuitesSeen[512];

/* Appends after the current text, adding a space only when something is already there. snprintf
   truncates once the 512-byte buffer fills. A refused (NULL) suite is not listed. */
static void noteSuite(const char* name, int version, const void* suite) {
    if (!suite) return;
    size_t used = strlen(gSuitesSeen);
    snprintf(gSuitesSeen + used, sizeof gSuitesSeen - used, "%s%s/%d", used ? " " : "", name, version);
}

/* Needs gHost to be set; load checks that before its first call. */
static const void* fetch(const char* name, int version) {
    const void* suite = gHost->fetchSuite(gHost->host, name, version);
    noteSuite(name, version, suite);
    return suite;
}

static int load(void) {
    if (!gHost || !gHost->fetchSuite) return StatErrMissingHostFeature;
    /* Cleared on each load so that a second load does not list the suites twice. */
    gSuitesSeen[0] = '\0';
    gProps = (const PropertySuite*)fetch("OfxPropertySuite", 1);
    gEffects = (const ImageEffectSuite*)fetch("OfxImageEffectSuite", 1);
    gParams = (const ParameterSuite*)fetch("OfxParameterSuite", 1);
    gMessageV2 = (const MessageSuiteV2*)fetch("OfxMessageSuite", 2);
    gMessageV1 = gMessageV2 ? NULL : (const MessageSuiteV1*)fetch("OfxMessageSuite", 1);
    /* These suites are fetched only so they appear in the list; their pointers are not kept. */
    fetch("OfxMemorySuite", 1);
    fetch("OfxMultiThreadSuite", 1);
    fetch("OfxInteractSuite", 1);
    fetch("OfxParametricParameterSuite", 1);
    fetch("OfxTimeLineSuite", 1);
    fetch("OfxDrawSuite", 1);
    /* Only the property, image effect and parameter suites are required; the rest may be missing. */
    if (!gProps || !gEffects || !gParams) return StatErrMissingHostFeature;
    return StatOK;
}

/* Tells the user why a render failed, through whichever message suite the
 * host offers; without one the failure status alone has to do. */
static void complain(Handle effect, const char* id, const char* text) {
    if (gMessageV2)
        gMessageV2->setPersistentMessage(effect, "OfxMessageError", id, "%s", text);
    else if (gMessageV1)
        gMessageV1->message(effect, "OfxMessageError", id, "%s", text);
}

static int describe(Handle effect) {
    PropSet p = NULL;
    if (gEffects->getPropertySet(effect, &p) != StatOK) return StatFailed;
    /* Every host sets the bundle's path on the descriptor; plug-ins find
     * their resources from it. */
    char* bundlePath = NULL;
    /* A missing or empty bundle path fails describe before any property is written. */
    if (gProps->getString(p, "OfxPluginPropFilePath", 0, &bundlePath) != StatOK || !bundlePath || !bundlePath[0])
        return StatFailed;
    gProps->setString(p, "OfxPropLabel", 0, "Raw Invert");
    gProps->setString(p, "OfxImageEffectPluginPropGrouping", 0, "Tests");
    /* The suite list built at load becomes the description, so a test can read from the descriptor
       which suites the host served. */
    gProps->setString(p, "OfxPropPluginDescription", 0, gSuitesSeen);
    gProps->setString(p, "OfxImageEffectPropSupportedContexts", 0, "OfxImageEffectContextFilter");
    gProps->setString(p, "OfxImageEffectPropSupportedContexts", 1, "OfxImageEffectContextGeneral");
    gProps->setString(p, "OfxImageEffectPropSupportedPixelDepths", 0, "OfxBitDepthFloat");
    gProps->setInt(p, "OfxImageEffectPropSupportsTiles", 0, 0);
    gProps->setInt(p, "OfxImageEffectPropSupportsMultiResolution", 0, 0);
    gProps->setInt(p, "OfxImageEffectPropTemporalClipAccess", 0, 0);
    gProps->setInt(p, "OfxImageEffectPluginPropSingleInstance", 0, 0);
    gProps->setInt(p, "OfxImageEffectPluginPropHostFrameThreading", 0, 0);
    /* render touches only locals and the globals, which are set at load and only read afterwards;
       this declaration rests on that. */
    gProps->setString(p, "OfxImageEffectPluginRenderThreadSafety", 0, "OfxImageEffectRenderFullySafe");
    return StatOK;
}

/* Both clips take RGBA only, matching the single format openImage accepts. */
static int defineClip(Handle effect, const char* name) {
    PropSet p = NULL;
    if (gEffects->clipDefine(effect, name, &p) != StatOK) return StatFailed;
    gProps->setString(p, "OfxImageEffectPropSupportedComponents", 0, "OfxImageComponentRGBA");
    gProps->setInt(p, "OfxImageEffectPropSupportsTiles", 0, 0);
    return StatOK;
}

static int describeInContext(Handle effect) {
    if (defineClip(effect, "Source") != StatOK || defineClip(effect, "Output") != StatOK) return StatFailed;
    Handle paramSet = NULL;
    PropSet p = NULL;
    if (gEffects->getParamSet(effect, &paramSet) != StatOK ||
        gParams->paramDefine(paramSet, "OfxParamTypeDouble", "gain", &p) != StatOK)
        return StatFailed;
    gProps->setString(p, "OfxPropLabel", 0, "Gain");
    /* The default gain of 1 gives a plain inversion within alpha; the allowed range is 0 to 10. */
    gProps->setDouble(p, "OfxParamPropDefault", 0, 1.0);
    gProps->setDouble(p, "OfxParamPropMin", 0, 0.0);
    gProps->setDouble(p, "OfxParamPropMax", 0, 10.0);
    return StatOK;
}

static int clipPreferences(PropSet outArgs) {
    /* render checks that this preference reached the output clip and fails otherwise. */
    gProps->setString(outArgs, "OfxImageEffectPropPreMultiplication", 0, "OfxImageAlphaPremultiplied");
    return StatOK;
}

/* There is no channel count: openImage accepts only RGBA, so a pixel is always 4 floats (16
   bytes). */
typedef struct Image {
    PropSet handle;
    char* data;
    int bounds[4];
    int rowBytes;
} Image;

/* Reads what the host says about an image; only float RGBA is accepted. */
static int openImage(PropSet handle, Image* img) {
    char* depth = NULL;
    char* components = NULL;
    void* data = NULL;
    img->handle = handle;
    if (gProps->getString(handle, "OfxImageEffectPropPixelDepth", 0, &depth) != StatOK ||
        gProps->getString(handle, "OfxImageEffectPropComponents", 0, &components) != StatOK ||
        gProps->getPointer(handle, "OfxImagePropData", 0, &data) != StatOK ||
        gProps->getIntN(handle, "OfxImagePropBounds", 4, img->bounds) != StatOK ||
        gProps->getInt(handle, "OfxImagePropRowBytes", 0, &img->rowBytes) != StatOK)
        return StatFailed;
    /* A wrong depth or wrong components give StatErrImageFormat, which render turns into a user
       message. */
    if (!depth || strcmp(depth, "OfxBitDepthFloat") != 0 || !components ||
        strcmp(components, "OfxImageComponentRGBA") != 0)
        return StatErrImageFormat;
    img->data = (char*)data;
    return data ? StatOK : StatFailed;
}

/* Tests (x, y) against bounds with x2 and y2 exclusive; an image without data covers nothing. */
static int covers(const Image* img, int x, int y) {
    return img->data && x >= img->bounds[0] && x < img->bounds[2] && y >= img->bounds[1] && y < img->bounds[3];
}

/* Pixel (x, y) in pixel coordinates, through the image's own bounds and row
 * bytes; a negative row byte count walks rows downwards in memory. */
static float* pixelAt(const Image* img, int x, int y) {
    /* Example: with bounds y1 = 0 and rowBytes -160, pixel (1, 2) lies -320 + 16 bytes from data. */
    return (float*)(img->data + (ptrdiff_t)(y - img->bounds[1]) * img->rowBytes + (ptrdiff_t)(x - img->bounds[0]) * 16);
}

static int isPremultiplicationState(const char* s) {
    return s && (strcmp(s, "OfxImageOpaque") == 0 || strcmp(s, "OfxImageAlphaPremultiplied") == 0 ||
                 strcmp(s, "OfxImageAlphaUnPremultiplied") == 0);
}

/* True only when the output clip's property set reads back exactly the premultiplied state; any
   failed lookup counts as false. */
static int outputIsPremultiplied(Handle outputClip) {
    PropSet p = NULL;
    char* premult = NULL;
    return gEffects->clipGetPropertySet(outputClip, &p) == StatOK &&
           gProps->getString(p, "OfxImageEffectPropPreMultiplication", 0, &premult) == StatOK && premult &&
           strcmp(premult, "OfxImageAlphaPremultiplied") == 0;
}

static int render(Handle effect, PropSet inArgs) {
    double time = 0.0, gain = 1.0;
    int window[4] = {0, 0, 0, 0};
    Handle source = NULL, output = NULL, paramSet = NULL, gainParam = NULL;
    gProps->getDouble(inArgs, "OfxPropTime", 0, &time);
    if (gProps->getIntN(inArgs, "OfxImageEffectPropRenderWindow", 4, window) != StatOK) return StatFailed;
    if (gEffects->clipGetHandle(effect, "Source", &source, NULL) != StatOK ||
        gEffects->clipGetHandle(effect, "Output", &output, NULL) != StatOK)
        return StatFailed;
    /* A missing gain parameter keeps gain at 1.0 rather than failing the render. */
    if (gEffects->getParamSet(effect, &paramSet) == StatOK &&
        gParams->paramGetHandle(paramSet, "gain", &gainParam, NULL) == StatOK)
        gParams->paramGetValueAtTime(gainParam, time, &gain);
    /* Checked before any image is fetched, so this failure has nothing to release. */
    if (!outputIsPremultiplied(output)) {
        complain(effect, "RawInvertPremultiplication", "the output clip is not marked premultiplied");
        return StatFailed;
    }

    PropSet srcHandle = NULL, dstHandle = NULL;
    /* The output is fetched first; if the source is then missing, the output is released before
       returning. */
    if (gEffects->clipGetImage(output, time, NULL, &dstHandle) != StatOK || !dstHandle) {
        complain(effect, "RawInvertNoOutput", "no output image");
        return StatFailed;
    }
    if (gEffects->clipGetImage(source, time, NULL, &srcHandle) != StatOK || !srcHandle) {
        gEffects->clipReleaseImage(dstHandle);
        complain(effect, "RawInvertNoSource", "no source image to invert");
        return StatFailed;
    }
    Image src, dst;
    int status = openImage(dstHandle, &dst);
    if (status == StatOK) status = openImage(srcHandle, &src);
    /* Only the format error gets a message; any other open failure returns StatFailed silently. */
    if (status == StatErrImageFormat) complain(effect, "RawInvertFormat", "only float RGBA images are supported");
    char* sourceState = NULL;
    /* The source must state one of the three premultiplication values, though which one does not
       change the maths below. */
    if (status == StatOK &&
        (gProps->getString(srcHandle, "OfxImageEffectPropPreMultiplication", 0, &sourceState) != StatOK ||
         !isPremultiplicationState(sourceState))) {
        complain(effect, "RawInvertSourceState", "the source image has no known premultiplication state");
        status = StatFailed;
    }

    for (int y = window[1]; status == StatOK && y < window[3]; ++y) {
        /* abort is polled once per row. Breaking keeps status at StatOK, so an aborted render
           still succeeds with the rows done so far. */
        if (gEffects->abort(effect)) break;
        for (int x = window[0]; x < window[2]; ++x) {
            if (!covers(&dst, x, y)) continue;
            float* out = pixelAt(&dst, x, y);
            /* Destination pixels that the source does not cover become transparent black. */
            if (!covers(&src, x, y)) {
                out[0] = out[1] = out[2] = out[3] = 0.0f;
                continue;
            }
            const float* in = pixelAt(&src, x, y);
            const float a = in[3];
            /* Subtracting from alpha keeps premultiplied colour within alpha. With a = 0.8, rgb
               (0.2, 0.5, 0.8) and gain 1, the result is (0.6, 0.3, 0.0) with alpha 0.8; gain 2
               doubles the colour. */
            for (int c = 0; c < 3; ++c) out[c] = (float)(gain * (a - in[c]));
            out[3] = a;
        }
    }
    /* Both images are released on every path that reaches here, including the format and state
       failures. */
    gEffects->clipReleaseImage(srcHandle);
    gEffects->clipReleaseImage(dstHandle);
    return status;
}

/* Only load runs before the suites exist; unknown actions return StatReplyDefault so the host
   applies its default. */
static int mainEntry(const char* action, const void* handle, PropSet inArgs, PropSet outArgs) {
    Handle effect = (Handle)handle;
    if (!action) return StatFailed;
    if (strcmp(action, "OfxActionLoad") == 0) return load();
    if (!gProps || !gEffects || !gParams) return StatFailed;
    if (strcmp(action, "OfxActionDescribe") == 0) return describe(effect);
    if (strcmp(action, "OfxImageEffectActionDescribeInContext") == 0) return describeInContext(effect);
    if (strcmp(action, "OfxImageEffectActionGetClipPreferences") == 0) return clipPreferences(outArgs);
    if (strcmp(action, "OfxImageEffectActionRender") == 0) return render(effect, inArgs);
    if (strcmp(action, "OfxActionUnload") == 0 || strcmp(action, "OfxActionCreateInstance") == 0 ||
        strcmp(action, "OfxActionDestroyInstance") == 0)
        return StatOK;
    return StatReplyDefault;
}

static void setHost(Host* host) { gHost = host; }

static Plugin gPlugin = {"OfxImageEffectPluginAPI", 1, "org.example.raw.Invert", 1, 0, setHost, mainEntry};

RAW_EXPORT int OfxGetNumberOfPlugins(void) { return 1; }

RAW_EXPORT Plugin* OfxGetPlugin(int nth) { return nth == 0 ? &gPlugin : NULL; }
