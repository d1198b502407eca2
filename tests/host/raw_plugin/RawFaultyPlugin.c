/* A filter that misbehaves on request, written the way a third party would
 * (plain C, literal strings, no header of this project): it fills its
 * output with grey "level" (opaque), unless its "fault" choice says
 *   Crash  it dereferences a null pointer in render,
 *   Hang   it never returns from render,
 *   Fail   it sets a persistent error message and fails the render.
 * Hosts that isolate plug-ins are tested with it. */

#include <unistd.h>

#include "RawOfxApi.h"

/* Set by setHost before load. gMessages is optional, while the property, image effect and
   parameter suites are required by load. */
static Host* gHost;
static const PropertySuite* gProps;
static const ImageEffectSuite* gEffects;
static const ParameterSuite* gParams;
static const MessageSuiteV2* gMessages;

/* The values match the indices 0 to 3 of the "fault" choice options, so render can switch on the
   integer it reads. */
enum Fault { FaultNone, FaultCrash, FaultHang, FaultFail };

/* Fails only when a required suite is absent. A host without message suite version 2 still loads,
   and the Fail fault then just returns StatFailed. */
static int load(void) {
    if (!gHost || !gHost->fetchSuite) return StatErrMissingHostFeature;
    gProps = (const PropertySuite*)gHost->fetchSuite(gHost->host, "OfxPropertySuite", 1);
    gEffects = (const ImageEffectSuite*)gHost->fetchSuite(gHost->host, "OfxImageEffectSuite", 1);
    gParams = (const ParameterSuite*)gHost->fetchSuite(gHost->host, "OfxParameterSuite", 1);
    gMessages = (const MessageSuiteV2*)gHost->fetchSuite(gHost->host, "OfxMessageSuite", 2);
    return gProps && gEffects && gParams ? StatOK : StatErrMissingHostFeature;
}

static int describe(Handle effect) {
    PropSet p = NULL;
    if (gEffects->getPropertySet(effect, &p) != StatOK) return StatFailed;
    gProps->setString(p, "OfxPropLabel", 0, "Raw Faulty");
    gProps->setString(p, "OfxImageEffectPropSupportedContexts", 0, "OfxImageEffectContextFilter");
    gProps->setString(p, "OfxImageEffectPropSupportedPixelDepths", 0, "OfxBitDepthFloat");
    gProps->setInt(p, "OfxImageEffectPropSupportsTiles", 0, 0);
    gProps->setInt(p, "OfxImageEffectPropSupportsMultiResolution", 0, 0);
    return StatOK;
}

/* Only clip or parameter definitions can fail this action; the property writes are not checked. */
static int describeInContext(Handle effect) {
    const char* const clips[] = {"Source", "Output"};
    for (int i = 0; i < 2; ++i) {
        PropSet c = NULL;
        if (gEffects->clipDefine(effect, clips[i], &c) != StatOK) return StatFailed;
        gProps->setString(c, "OfxImageEffectPropSupportedComponents", 0, "OfxImageComponentRGBA");
    }
    Handle paramSet = NULL;
    PropSet p = NULL;
    if (gEffects->getParamSet(effect, &paramSet) != StatOK ||
        gParams->paramDefine(paramSet, "OfxParamTypeDouble", "level", &p) != StatOK)
        return StatFailed;
    gProps->setString(p, "OfxPropLabel", 0, "Level");
    gProps->setDouble(p, "OfxParamPropDefault", 0, 0.5);
    gProps->setDouble(p, "OfxParamPropMin", 0, 0.0);
    gProps->setDouble(p, "OfxParamPropMax", 0, 1.0);
    if (gParams->paramDefine(paramSet, "OfxParamTypeChoice", "fault", &p) != StatOK) return StatFailed;
    gProps->setString(p, "OfxPropLabel", 0, "Fault");
    /* Options are written at indices 0 to 3 in the order of enum Fault. */
    gProps->setString(p, "OfxParamPropChoiceOption", 0, "None");
    gProps->setString(p, "OfxParamPropChoiceOption", 1, "Crash");
    gProps->setString(p, "OfxParamPropChoiceOption", 2, "Hang");
    gProps->setString(p, "OfxParamPropChoiceOption", 3, "Fail");
    gProps->setInt(p, "OfxParamPropDefault", 0, FaultNone);
    return StatOK;
}

/* Returns 0.0 when the parameter is missing, which reads as FaultNone or a black level. Names
   starting with 'f' are read as an int choice index and the rest as a double, which covers both
   parameters defined here. */
static double paramAt(Handle effect, const char* name, double time) {
    Handle paramSet = NULL, param = NULL;
    if (gEffects->getParamSet(effect, &paramSet) != StatOK ||
        gParams->paramGetHandle(paramSet, name, &param, NULL) != StatOK)
        return 0.0;
    if (name[0] == 'f') {
        int v = 0;
        gParams->paramGetValueAtTime(param, time, &v);
        return v;
    }
    double v = 0.0;
    gParams->paramGetValueAtTime(param, time, &v);
    return v;
}

static int render(Handle effect, PropSet inArgs) {
    double time = 0.0;
    int window[4] = {0, 0, 0, 0};
    gProps->getDouble(inArgs, "OfxPropTime", 0, &time);
    if (gProps->getIntN(inArgs, "OfxImageEffectPropRenderWindow", 4, window) != StatOK) return StatFailed;
    /* The fault is acted on before any image is fetched, so Crash, Hang and Fail never leave an
       image held. */
    switch ((int)paramAt(effect, "fault", time)) {
        case FaultCrash:
            *(volatile int*)0 = 1;
            break;
        case FaultHang:
            /* sleep keeps the hung render idle instead of spinning; only something outside the
               call can end it. */
            for (;;) sleep(1);
        case FaultFail:
            /* The persistent message stays on the effect until a later render with no fault clears
               it in the default branch. */
            if (gMessages) gMessages->setPersistentMessage(effect, "OfxMessageError", "RawFaultyFail", "asked to fail");
            return StatFailed;
        default:
            if (gMessages) gMessages->clearPersistentMessage(effect);
            break;
    }
    const float level = (float)paramAt(effect, "level", time);
    Handle output = NULL;
    PropSet image = NULL;
    char* data = NULL;
    int bounds[4], rowBytes = 0;
    /* Only the output image is fetched; the source clip is never read. */
    if (gEffects->clipGetHandle(effect, "Output", &output, NULL) != StatOK ||
        gEffects->clipGetImage(output, time, NULL, &image) != StatOK || !image)
        return StatFailed;
    if (gProps->getPointer(image, "OfxImagePropData", 0, (void**)&data) != StatOK ||
        gProps->getIntN(image, "OfxImagePropBounds", 4, bounds) != StatOK ||
        gProps->getInt(image, "OfxImagePropRowBytes", 0, &rowBytes) != StatOK || !data) {
        /* Once fetched, the image is released on this failure path as well as after the fill. */
        gEffects->clipReleaseImage(image);
        return StatFailed;
    }
    for (int y = window[1]; y < window[3]; ++y) {
        /* Window pixels outside the image bounds are skipped. The 16-byte step below is one float
           RGBA pixel. */
        if (y < bounds[1] || y >= bounds[3]) continue;
        for (int x = window[0]; x < window[2]; ++x) {
            if (x < bounds[0] || x >= bounds[2]) continue;
            float* px = (float*)(data + (ptrdiff_t)(y - bounds[1]) * rowBytes + (ptrdiff_t)(x - bounds[0]) * 16);
            px[0] = px[1] = px[2] = level;
            px[3] = 1.0f;
        }
    }
    gEffects->clipReleaseImage(image);
    return StatOK;
}

/* The same dispatch as the other plug-ins, but without a clip preferences handler, so that action
   gets StatReplyDefault. */
static int mainEntry(const char* action, const void* handle, PropSet inArgs, PropSet outArgs) {
    Handle effect = (Handle)handle;
    (void)outArgs;
    if (!action) return StatFailed;
    if (strcmp(action, "OfxActionLoad") == 0) return load();
    if (!gProps || !gEffects || !gParams) return StatFailed;
    if (strcmp(action, "OfxActionDescribe") == 0) return describe(effect);
    if (strcmp(action, "OfxImageEffectActionDescribeInContext") == 0) return describeInContext(effect);
    if (strcmp(action, "OfxImageEffectActionRender") == 0) return render(effect, inArgs);
    if (strcmp(action, "OfxActionUnload") == 0 || strcmp(action, "OfxActionCreateInstance") == 0 ||
        strcmp(action, "OfxActionDestroyInstance") == 0)
        return StatOK;
    return StatReplyDefault;
}

static void setHost(Host* host) { gHost = host; }

static Plugin gPlugin = {"OfxImageEffectPluginAPI", 1, "org.example.raw.Faulty", 1, 0, setHost, mainEntry};

RAW_EXPORT int OfxGetNumberOfPlugins(void) { return 1; }

RAW_EXPORT Plugin* OfxGetPlugin(int nth) { return nth == 0 ? &gPlugin : NULL; }
