/* Plug-ins written the way third parties write them (plain C, literal
 * strings, no header of this project), each leaning on one thing a standard
 * host does for them:
 *
 *   org.example.raw.Mask       a general effect with an alpha-only mask clip:
 *                              out = source * mask, reading the mask as one
 *                              float a pixel; reports progress while it
 *                              renders (progress suite V2, else V1).
 *   org.example.raw.Matte      a filter whose output supports RGBA and alpha
 *                              and asks for alpha in its clip preferences:
 *                              out = source alpha / 2.
 *   org.example.raw.Spatial    spatial parameters with normalised defaults,
 *                              an old normalised parameter, writes past the
 *                              end of variable-length properties; renders
 *                              what it reads (see render below).
 *   org.example.raw.Versioned  three versions of one id (1.0, 2.3, 2.1, in
 *                              that order); renders (major, minor, 0, 1). */

#include "RawOfxApi.h"

/* Set through setHost before any action; load fetches every suite through it. All six plug-ins in
   gPlugins share this pointer and the suite pointers below. */
static Host* gHost;
static const PropertySuite* gProps;
static const ImageEffectSuite* gEffects;
static const ParameterSuite* gParams;
static const ProgressSuiteV1* gProgressV1;
static const ProgressSuiteV2* gProgressV2;

/* Order matters. describe indexes its labels by this value, render subtracts Versioned10 to index
   its version table, and the test kind >= Versioned10 selects the three versioned plug-ins. */
enum Kind { Mask, Matte, Spatial, Versioned10, Versioned23, Versioned21 };

/* Progress is optional. A missing property, image effect or parameter suite fails the load with
   StatErrMissingHostFeature, and entry then refuses every later action except load. */
static int load(void) {
    if (!gHost || !gHost->fetchSuite) return StatErrMissingHostFeature;
    gProps = (const PropertySuite*)gHost->fetchSuite(gHost->host, "OfxPropertySuite", 1);
    gEffects = (const ImageEffectSuite*)gHost->fetchSuite(gHost->host, "OfxImageEffectSuite", 1);
    gParams = (const ParameterSuite*)gHost->fetchSuite(gHost->host, "OfxParameterSuite", 1);
    gProgressV2 = (const ProgressSuiteV2*)gHost->fetchSuite(gHost->host, "OfxProgressSuite", 2);
    /* Version 1 is asked for only when version 2 is missing. So at most one of gProgressV1 and
       gProgressV2 is non-null, and render's paired progress calls never both run. */
    gProgressV1 = gProgressV2 ? NULL : (const ProgressSuiteV1*)gHost->fetchSuite(gHost->host, "OfxProgressSuite", 1);
    return gProps && gEffects && gParams ? StatOK : StatErrMissingHostFeature;
}

/* Only Mask, the one kind with a Mask clip, is declared in the general context; every other kind
   declares the filter context. */
static const char* contextOf(enum Kind kind) {
    return kind == Mask ? "OfxImageEffectContextGeneral" : "OfxImageEffectContextFilter";
}

/* Sets the label, a single context, float-only depth, and no tiles or multi-resolution. Setter
   statuses are ignored, so only a missing property set fails the action. */
static int describe(enum Kind kind, Handle effect) {
    /* Entries follow the order of enum Kind, so labels[kind] is right only while the two lists
       stay in step. */
    static const char* const labels[] = {"Raw Mask",      "Raw Matte",     "Raw Spatial",
                                         "Versioned 1.0", "Versioned 2.3", "Versioned 2.1"};
    PropSet p = NULL;
    if (gEffects->getPropertySet(effect, &p) != StatOK) return StatFailed;
    gProps->setString(p, "OfxPropLabel", 0, labels[kind]);
    gProps->setString(p, "OfxImageEffectPropSupportedContexts", 0, contextOf(kind));
    gProps->setString(p, "OfxImageEffectPropSupportedPixelDepths", 0, "OfxBitDepthFloat");
    gProps->setInt(p, "OfxImageEffectPropSupportsTiles", 0, 0);
    gProps->setInt(p, "OfxImageEffectPropSupportsMultiResolution", 0, 0);
    return StatOK;
}

/* A clip supporting the first n of components. */
static PropSet defineClip(Handle effect, const char* name, const char* const* components, int n) {
    PropSet p = NULL;
    /* Returns NULL on failure, so callers test the clip with a single check. */
    if (gEffects->clipDefine(effect, name, &p) != StatOK) return NULL;
    /* Writes indices 0 to n-1 in order, so each write extends the variable-length property by one.
       For example, n = 2 puts RGBA at 0 and Alpha at 1. */
    for (int i = 0; i < n; ++i) gProps->setString(p, "OfxImageEffectPropSupportedComponents", i, components[i]);
    gProps->setInt(p, "OfxImageEffectPropSupportsTiles", 0, 0);
    return p;
}

/* Returns the new parameter's property set, or NULL when either the parameter set lookup or the
   definition fails. */
static PropSet defineParam(Handle effect, const char* type, const char* name) {
    Handle paramSet = NULL;
    PropSet p = NULL;
    if (gEffects->getParamSet(effect, &paramSet) != StatOK || gParams->paramDefine(paramSet, type, name, &p) != StatOK)
        return NULL;
    return p;
}

/* x goes to default index 0. y goes to index 1 only for the 2D type, so a 1D parameter such as
   width ignores y. */
static PropSet defineSpatial(Handle effect, const char* type, const char* name, const char* doubleType, double x,
                             double y, int normalisedDefault) {
    PropSet p = defineParam(effect, type, name);
    if (!p) return NULL;
    gProps->setString(p, "OfxParamPropDoubleType", 0, doubleType);
    /* The default is marked normalised only when asked. legacyCentre passes 0 and carries the
       normalised meaning in its double type instead. */
    if (normalisedDefault)
        gProps->setString(p, "OfxParamPropDefaultCoordinateSystem", 0, "OfxParamCoordinatesNormalised");
    gProps->setDouble(p, "OfxParamPropDefault", 0, x);
    if (strcmp(type, "OfxParamTypeDouble2D") == 0) gProps->setDouble(p, "OfxParamPropDefault", 1, y);
    return p;
}

/* The spatial parameters, and the statuses of writes past the end of
 * variable-length properties kept in the "report" parameter's default. */
static int describeSpatial(Handle effect) {
    PropSet size = defineSpatial(effect, "OfxParamTypeDouble2D", "size", "OfxParamDoubleTypeXY", 1.0, 1.0, 1);
    PropSet centre =
        defineSpatial(effect, "OfxParamTypeDouble2D", "centre", "OfxParamDoubleTypeXYAbsolute", 0.5, 0.25, 1);
    PropSet legacy = defineSpatial(effect, "OfxParamTypeDouble2D", "legacyCentre",
                                   "OfxParamDoubleTypeNormalisedXYAbsolute", 0.5, 0.25, 0);
    PropSet width = defineSpatial(effect, "OfxParamTypeDouble", "width", "OfxParamDoubleTypeX", 0.5, 0.0, 1);
    PropSet radius = defineParam(effect, "OfxParamTypeDouble", "radius");
    PropSet curves = defineParam(effect, "OfxParamTypeParametric", "curves");
    PropSet report = defineParam(effect, "OfxParamTypeString", "report");
    /* curves is left out of this check, so a host without parametric parameters still describes
       the plug-in; the colour status then stays StatErrUnknown in the report. */
    if (!size || !centre || !legacy || !width || !radius || !report) return StatFailed;

    /* A label for the second dimension of a 1D parameter, written first. */
    const int label = gProps->setString(radius, "OfxParamPropDimensionLabel", 1, "r");
    /* The second curve's colour before the first's. */
    int colour = StatErrUnknown;
    if (curves) {
        /* The parametric dimension is set to 2 before any colour is written, so both colour writes
           run against a two-curve parameter. */
        gProps->setInt(curves, "OfxParamPropParametricDimension", 0, 2);
        colour = gProps->setDouble(curves, "OfxParamPropParametricUIColour", 3, 0.0);
        /* The index-5 write is tried only after the index-3 write succeeds; otherwise the first
           failing status is the one reported. */
        if (colour == StatOK) colour = gProps->setDouble(curves, "OfxParamPropParametricUIColour", 5, 1.0);
    }
    /* A third dimension label on a 2D parameter: past its declared size. */
    const int third = gProps->setString(size, "OfxParamPropDimensionLabel", 2, "z");
    char text[128];
    snprintf(text, sizeof text, "dimensionLabel1D=%d uiColour=%d pastMaximum=%d", label, colour, third);
    /* Storing the three statuses as the report's default lets a test read them back from the
       descriptor without rendering. */
    gProps->setString(report, "OfxParamPropDefault", 0, text);
    return StatOK;
}

/* Defines clips in the order Source, Mask (Mask kind only), Output, then the parameters for
   Spatial only. Any clip failure fails the action. */
static int describeInContext(enum Kind kind, Handle effect) {
    static const char* const rgba[] = {"OfxImageComponentRGBA"};
    static const char* const alpha[] = {"OfxImageComponentAlpha"};
    static const char* const rgbaOrAlpha[] = {"OfxImageComponentRGBA", "OfxImageComponentAlpha"};
    if (!defineClip(effect, "Source", rgba, 1)) return StatFailed;
    if (kind == Mask) {
        PropSet m = defineClip(effect, "Mask", alpha, 1);
        if (!m) return StatFailed;
        /* The mask clip is optional and flagged as a mask, so it may be left unconnected; render
           then multiplies by 1. */
        gProps->setInt(m, "OfxImageClipPropOptional", 0, 1);
        gProps->setInt(m, "OfxImageClipPropIsMask", 0, 1);
    }
    /* Matte's output lists RGBA then Alpha; every other output takes RGBA only. */
    if (!defineClip(effect, "Output", kind == Matte ? rgbaOrAlpha : rgba, kind == Matte ? 2 : 1)) return StatFailed;
    return kind == Spatial ? describeSpatial(effect) : StatOK;
}

/* Only Matte states a preference, asking for alpha on Output. The other kinds leave outArgs as the
   host filled it. */
static int clipPreferences(enum Kind kind, PropSet outArgs) {
    if (kind == Matte) gProps->setString(outArgs, "OfxImageClipPropComponents_Output", 0, "OfxImageComponentAlpha");
    return StatOK;
}

/* Bounds are x1, y1, x2, y2 with x2 and y2 exclusive, and rowBytes may be negative. channels is
   the float count per pixel: 4 for RGBA, 1 for alpha. */
typedef struct Image {
    PropSet handle;
    char* data;
    int bounds[4];
    int rowBytes;
    int channels;
} Image;

/* Opens a fetched image, which must be float with the expected components. */
static int openImage(PropSet handle, const char* expected, int channels, Image* img) {
    char* depth = NULL;
    char* components = NULL;
    void* data = NULL;
    /* handle, data and channels are set before any check. A failed open therefore still leaves
       data NULL, and pixelAt then returns NULL for every pixel. */
    img->handle = handle;
    img->data = NULL;
    img->channels = channels;
    if (!handle) return StatFailed;
    if (gProps->getString(handle, "OfxImageEffectPropPixelDepth", 0, &depth) != StatOK ||
        gProps->getString(handle, "OfxImageEffectPropComponents", 0, &components) != StatOK ||
        gProps->getPointer(handle, "OfxImagePropData", 0, &data) != StatOK ||
        gProps->getIntN(handle, "OfxImagePropBounds", 4, img->bounds) != StatOK ||
        gProps->getInt(handle, "OfxImagePropRowBytes", 0, &img->rowBytes) != StatOK)
        return StatFailed;
    /* A depth or component mismatch gives StatErrImageFormat, unlike the StatFailed returned for a
       property that could not be read. */
    if (!depth || strcmp(depth, "OfxBitDepthFloat") != 0 || !components || strcmp(components, expected) != 0)
        return StatErrImageFormat;
    /* Rows hold at least the pixels of the bounds. */
    const int minimum = (img->bounds[2] - img->bounds[0]) * channels * 4;
    /* The magnitude of rowBytes is compared, so bottom-up layouts pass. Bounds 0..10 in x with 4
       channels need 160 bytes: both 160 and -160 are accepted, while 120 is rejected. */
    if (img->rowBytes < minimum && -img->rowBytes < minimum) return StatErrImageFormat;
    img->data = (char*)data;
    /* A null data pointer fails even when every property was read. */
    return data ? StatOK : StatFailed;
}

/* Returns NULL outside the bounds or without data, which lets shade and render skip absent pixels.
   With bounds starting at (0, 0), rowBytes 160 and 4 channels, pixel (2, 1) lies 160 + 2*4*4 = 192
   bytes in. */
static float* pixelAt(const Image* img, int x, int y) {
    if (!img->data || x < img->bounds[0] || x >= img->bounds[2] || y < img->bounds[1] || y >= img->bounds[3])
        return NULL;
    return (float*)(img->data + (ptrdiff_t)(y - img->bounds[1]) * img->rowBytes +
                    (ptrdiff_t)(x - img->bounds[0]) * img->channels * 4);
}

/* 2D parameters fill both values and 1D parameters fill only v[0]. So index 1 of a 1D parameter
   gives 0.0, and a missing parameter gives -1.0. */
static double readDouble(Handle effect, const char* name, int index, double time) {
    Handle paramSet = NULL, param = NULL;
    double v[2] = {0.0, 0.0};
    if (gEffects->getParamSet(effect, &paramSet) != StatOK ||
        gParams->paramGetHandle(paramSet, name, &param, NULL) != StatOK)
        return -1.0;
    PropSet p = NULL;
    char* type = NULL;
    /* Statuses are ignored here. If the type cannot be read, type stays NULL and the parameter is
       read as 1D. */
    gParams->paramGetPropertySet(param, &p);
    gProps->getString(p, "OfxParamPropType", 0, &type);
    if (type && strcmp(type, "OfxParamTypeDouble2D") == 0)
        gParams->paramGetValueAtTime(param, time, &v[0], &v[1]);
    else
        gParams->paramGetValueAtTime(param, time, &v[0]);
    return v[index];
}

static double frameRateOf(PropSet p) {
    /* Starts at -1.0, so a read that leaves it untouched shows up as -1 in the rendered pixel. */
    double rate = -1.0;
    gProps->getDouble(p, "OfxImageEffectPropFrameRate", 0, &rate);
    return rate;
}

/* What each pixel of the window becomes. */
static void shade(enum Kind kind, Handle effect, double time, const Image* src, const Image* mask, int x, int y,
                  float* out, const float* values) {
    /* in is NULL when there is no source image or (x, y) lies outside it; each case below then
       writes zeros. */
    const float* in = pixelAt(src, x, y);
    (void)effect;
    (void)time;
    switch (kind) {
        case Mask: {
            const float* m = mask ? pixelAt(mask, x, y) : NULL;
            /* With no mask clip, k = 1 and the source passes through. With a connected mask that
               does not cover (x, y), k = 0 and the pixel is transparent. */
            const float k = mask ? (m ? m[0] : 0.0f) : 1.0f;
            for (int c = 0; c < 4; ++c) out[c] = in ? in[c] * k : 0.0f;
            return;
        }
        case Matte:
            /* The output is a one-channel alpha image here, so only out[0] is written: a source
               alpha of 0.8 becomes 0.4. */
            out[0] = in ? in[3] * 0.5f : 0.0f;
            return;
        case Spatial: {
            /* Column 0, 1 and 2 show four values each; the rest is clear. */
            const int column = x < 3 ? x : 3;
            for (int c = 0; c < 4; ++c) out[c] = column < 3 ? values[column * 4 + c] : 0.0f;
            return;
        }
        default:
            /* The versioned kinds paint every pixel with values[0..3], that is (major, minor, 0,
               1). */
            for (int c = 0; c < 4; ++c) out[c] = values[c];
            return;
    }
}

/* Fills values for the kind, then fetches the output, source and (for Mask) mask images. Each
   window pixel the output covers is shaded. Every image fetched is released on all paths after the
   clip handles are found. */
static int render(enum Kind kind, Handle effect, PropSet inArgs) {
    double time = 0.0;
    int window[4] = {0, 0, 0, 0};
    Handle source = NULL, output = NULL, maskClip = NULL;
    gProps->getDouble(inArgs, "OfxPropTime", 0, &time);
    /* A missing render window fails before anything is fetched; time keeps 0.0 if it is not read. */
    if (gProps->getIntN(inArgs, "OfxImageEffectPropRenderWindow", 4, window) != StatOK) return StatFailed;
    if (gEffects->clipGetHandle(effect, "Source", &source, NULL) != StatOK ||
        gEffects->clipGetHandle(effect, "Output", &output, NULL) != StatOK)
        return StatFailed;

    float values[12] = {0};
    if (kind == Spatial) {
        PropSet effectProps = NULL, outProps = NULL, srcProps = NULL;
        gEffects->getPropertySet(effect, &effectProps);
        gEffects->clipGetPropertySet(output, &outProps);
        gEffects->clipGetPropertySet(source, &srcProps);
        /* The order sets what the pixels show: size, centre, legacyCentre, width, then the effect,
           output and source frame rates, and a final 0 and 1. */
        const double v[12] = {readDouble(effect, "size", 0, time),
                              readDouble(effect, "size", 1, time),
                              readDouble(effect, "centre", 0, time),
                              readDouble(effect, "centre", 1, time),
                              readDouble(effect, "legacyCentre", 0, time),
                              readDouble(effect, "legacyCentre", 1, time),
                              readDouble(effect, "width", 0, time),
                              frameRateOf(effectProps),
                              frameRateOf(outProps),
                              frameRateOf(srcProps),
                              0.0,
                              1.0};
        for (int i = 0; i < 12; ++i) values[i] = (float)v[i];
    } else if (kind >= Versioned10) {
        static const float versions[3][2] = {{1, 0}, {2, 3}, {2, 1}};
        /* kind - Versioned10 maps versions 1.0, 2.3 and 2.1 to rows 0, 1 and 2. */
        values[0] = versions[kind - Versioned10][0];
        values[1] = versions[kind - Versioned10][1];
        values[3] = 1.0f;
    }

    /* Progress starts before the images are fetched and ends after the loop, whether or not they
       opened. */
    if (kind == Mask && gProgressV2) gProgressV2->progressStart(effect, "Masking", "RawMaskProgress");
    if (kind == Mask && gProgressV1) gProgressV1->progressStart(effect, "Masking");

    PropSet srcHandle = NULL, dstHandle = NULL, maskHandle = NULL;
    Image src, dst, mask;
    /* The output is fetched before the source. A missing source image is allowed and shades as
       zeros, but a missing or mismatched output stops the render. */
    gEffects->clipGetImage(output, time, NULL, &dstHandle);
    gEffects->clipGetImage(source, time, NULL, &srcHandle);
    int status = openImage(dstHandle, kind == Matte ? "OfxImageComponentAlpha" : "OfxImageComponentRGBA",
                           kind == Matte ? 1 : 4, &dst);
    if (status == StatOK && srcHandle) status = openImage(srcHandle, "OfxImageComponentRGBA", 4, &src);
    /* Without a source image, src is otherwise left unset; a NULL data makes pixelAt return NULL
       for it. */
    if (!srcHandle) src.data = NULL;
    int masked = 0;
    /* The mask is opened only when every earlier image opened. A clip without an image leaves
       masked at 0, so shade multiplies by 1. */
    if (status == StatOK && kind == Mask && gEffects->clipGetHandle(effect, "Mask", &maskClip, NULL) == StatOK) {
        gEffects->clipGetImage(maskClip, time, NULL, &maskHandle);
        if (maskHandle) {
            status = openImage(maskHandle, "OfxImageComponentAlpha", 1, &mask);
            /* masked is set even when the mask fails to open, but status is then no longer StatOK
               and the loop does not run. */
            masked = 1;
        }
    }

    const int rows = window[3] - window[1];
    /* The status test sits in the loop condition. A failed open skips every pixel but still
       reaches the progress end and the releases. */
    for (int y = window[1]; status == StatOK && y < window[3]; ++y) {
        for (int x = window[0]; x < window[2]; ++x) {
            float* out = pixelAt(&dst, x, y);
            if (out) shade(kind, effect, time, &src, masked ? &mask : NULL, x, y, out, values);
        }
        if (kind == Mask && rows > 0) {
            /* The fraction of rows finished: a 4-row window reports 0.25, 0.5, 0.75 and 1.0. */
            const double done = (double)(y - window[1] + 1) / rows;
            /* A StatReplyNo stops the loop after the current row, and the render still returns
               StatOK. */
            if (gProgressV2 && gProgressV2->progressUpdate(effect, done) == StatReplyNo) break;
            if (gProgressV1 && gProgressV1->progressUpdate(effect, done) == StatReplyNo) break;
        }
    }
    if (kind == Mask && gProgressV2) gProgressV2->progressEnd(effect);
    if (kind == Mask && gProgressV1) gProgressV1->progressEnd(effect);
    if (maskHandle) gEffects->clipReleaseImage(maskHandle);
    if (srcHandle) gEffects->clipReleaseImage(srcHandle);
    if (dstHandle) gEffects->clipReleaseImage(dstHandle);
    return status;
}

/* Only load may run before the suites exist. Unknown actions get StatReplyDefault so the host
   applies its default, and the lifecycle actions need no work. */
static int entry(enum Kind kind, const char* action, const void* handle, PropSet inArgs, PropSet outArgs) {
    Handle effect = (Handle)handle;
    if (!action) return StatFailed;
    if (strcmp(action, "OfxActionLoad") == 0) return load();
    if (!gProps || !gEffects || !gParams) return StatFailed;
    if (strcmp(action, "OfxActionDescribe") == 0) return describe(kind, effect);
    if (strcmp(action, "OfxImageEffectActionDescribeInContext") == 0) return describeInContext(kind, effect);
    if (strcmp(action, "OfxImageEffectActionGetClipPreferences") == 0) return clipPreferences(kind, outArgs);
    if (strcmp(action, "OfxImageEffectActionRender") == 0) return render(kind, effect, inArgs);
    if (strcmp(action, "OfxActionUnload") == 0 || strcmp(action, "OfxActionCreateInstance") == 0 ||
        strcmp(action, "OfxActionDestroyInstance") == 0)
        return StatOK;
    return StatReplyDefault;
}

/* Builds one host-callable entry point per kind, binding the kind that the shared entry function
   needs. */
#define RAW_ENTRY(Name, Kind) \
    static int Name(const char* a, const void* h, PropSet i, PropSet o) { return entry(Kind, a, h, i, o); }
RAW_ENTRY(maskEntry, Mask)
RAW_ENTRY(matteEntry, Matte)
RAW_ENTRY(spatialEntry, Spatial)
RAW_ENTRY(versioned10Entry, Versioned10)
RAW_ENTRY(versioned23Entry, Versioned23)
RAW_ENTRY(versioned21Entry, Versioned21)

static void setHost(Host* host) { gHost = host; }

/* One record per plug-in. The last three share an id and differ only in version, listed as 1.0,
   2.3, 2.1. All six use the same setHost, so they share one gHost. */
static Plugin gPlugins[] = {
    {"OfxImageEffectPluginAPI", 1, "org.example.raw.Mask", 1, 0, setHost, maskEntry},
    {"OfxImageEffectPluginAPI", 1, "org.example.raw.Matte", 1, 0, setHost, matteEntry},
    {"OfxImageEffectPluginAPI", 1, "org.example.raw.Spatial", 1, 0, setHost, spatialEntry},
    {"OfxImageEffectPluginAPI", 1, "org.example.raw.Versioned", 1, 0, setHost, versioned10Entry},
    {"OfxImageEffectPluginAPI", 1, "org.example.raw.Versioned", 2, 3, setHost, versioned23Entry},
    {"OfxImageEffectPluginAPI", 1, "org.example.raw.Versioned", 2, 1, setHost, versioned21Entry},
};

RAW_EXPORT int OfxGetNumberOfPlugins(void) { return (int)(sizeof gPlugins / sizeof gPlugins[0]); }

/* Any index outside 0 to count-1 gives NULL. */
RAW_EXPORT Plugin* OfxGetPlugin(int nth) { return nth >= 0 && nth < OfxGetNumberOfPlugins() ? &gPlugins[nth] : NULL; }
