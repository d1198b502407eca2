/* The OpenFX declarations the plain-C test plug-ins use, written out by
 * hand the way a third party would: the binary layouts every OpenFX host
 * shares, with no header of this project. Property, action and suite names
 * stay literal strings in the plug-ins themselves. */
#ifndef RAW_OFX_API_H
#define RAW_OFX_API_H

#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* Gives the marked declaration default visibility, so it stays in the shared object's dynamic
   symbol table even when the build hides symbols by default; a host that finds the entry point by
   name with dlsym depends on that. */
#define RAW_EXPORT __attribute__((visibility("default")))

/* Status codes the plug-ins return or compare. */
enum {
    /* These values travel across the binary boundary as plain ints, so each must equal the OpenFX
       number exactly; ApiLayoutTest.cpp pins the same numbers against the project's own header.
       The gaps are codes the plug-ins neither return nor compare. */
    StatOK = 0,
    StatFailed = 1,
    StatErrUnknown = 3,
    StatErrMissingHostFeature = 4,
    StatErrBadIndex = 10,
    StatErrValue = 11,
    StatReplyNo = 13,
    StatReplyDefault = 14,
    StatErrImageFormat = 1000
};

/* Both are opaque to the plug-ins. Declaring them as void* means no layout is assumed, and a value
   is only passed back into suite functions. */
typedef void* PropSet;
typedef void* Handle;

/* Four doubles in x1, y1, x2, y2 order make 32 bytes, the size and order pinned for OfxRectD. */
typedef struct RectD {
    double x1, y1, x2, y2;
} RectD;

/* The host's property set comes first, and fetchSuite sits at offset 8 on LP64, 16 bytes in all.
   fetchSuite returns an untyped pointer that must be read through the struct for the exact name
   and version requested. */
typedef struct Host {
    PropSet host;
    const void* (*fetchSuite)(PropSet host, const char* name, int version);
} Host;

/* EntryPoint is a function type, not a pointer type, so Plugin holds it as EntryPoint*. */
typedef int(EntryPoint)(const char* action, const void* handle, PropSet inArgs, PropSet outArgs);

/* Mirrors OfxPlugin at 48 bytes. The int apiVersion is padded to 8 bytes so pluginIdentifier lands
   at 16. The two unsigned version numbers share bytes 24 to 31, and the function pointers sit at
   32 and 40. */
typedef struct Plugin {
    const char* pluginApi;
    int apiVersion;
    const char* pluginIdentifier;
    unsigned int pluginVersionMajor;
    unsigned int pluginVersionMinor;
    void (*setHost)(Host* host);
    EntryPoint* mainEntry;
} Plugin;

/* The member names are local, but the order is binding: slot n is read at byte 8n. A reordered
   member would call a different host function with mismatched arguments. There are eighteen slots. */
typedef struct PropertySuite {
    int (*setPointer)(PropSet, const char*, int, void*);
    int (*setString)(PropSet, const char*, int, const char*);
    int (*setDouble)(PropSet, const char*, int, double);
    int (*setInt)(PropSet, const char*, int, int);
    int (*setPointerN)(PropSet, const char*, int, void* const*);
    int (*setStringN)(PropSet, const char*, int, const char* const*);
    int (*setDoubleN)(PropSet, const char*, int, const double*);
    int (*setIntN)(PropSet, const char*, int, const int*);
    int (*getPointer)(PropSet, const char*, int, void**);
    int (*getString)(PropSet, const char*, int, char**);
    int (*getDouble)(PropSet, const char*, int, double*);
    int (*getInt)(PropSet, const char*, int, int*);
    int (*getPointerN)(PropSet, const char*, int, void**);
    int (*getStringN)(PropSet, const char*, int, char**);
    int (*getDoubleN)(PropSet, const char*, int, double*);
    int (*getIntN)(PropSet, const char*, int, int*);
    int (*reset)(PropSet, const char*);
    int (*getDimension)(PropSet, const char*, int*);
} PropertySuite;

/* Thirteen slots, in the order ApiLayoutTest.cpp checks for OfxImageEffectSuiteV1. */
typedef struct ImageEffectSuite {
    int (*getPropertySet)(Handle effect, PropSet* props);
    int (*getParamSet)(Handle effect, Handle* paramSet);
    int (*clipDefine)(Handle effect, const char* name, PropSet* props);
    int (*clipGetHandle)(Handle effect, const char* name, Handle* clip, PropSet* props);
    int (*clipGetPropertySet)(Handle clip, PropSet* props);
    int (*clipGetImage)(Handle clip, double time, const RectD* region, PropSet* image);
    int (*clipReleaseImage)(PropSet image);
    int (*clipGetRegionOfDefinition)(Handle clip, double time, RectD* bounds);
    int (*abort)(Handle effect);
    int (*imageMemoryAlloc)(Handle effect, size_t bytes, Handle* memory);
    int (*imageMemoryFree)(Handle memory);
    int (*imageMemoryLock)(Handle memory, void** data);
    int (*imageMemoryUnlock)(Handle memory);
} ImageEffectSuite;

/* Six named slots plus the twelve-pointer padding array make eighteen slots, 144 bytes, matching
   OfxParameterSuiteV1. The two getters are variadic, so callers must pass the result pointers in
   the types the parameter's kind expects. */
typedef struct ParameterSuite {
    int (*paramDefine)(Handle paramSet, const char* type, const char* name, PropSet* props);
    int (*paramGetHandle)(Handle paramSet, const char* name, Handle* param, PropSet* props);
    int (*paramSetGetPropertySet)(Handle paramSet, PropSet* props);
    int (*paramGetPropertySet)(Handle param, PropSet* props);
    int (*paramGetValue)(Handle param, ...);
    int (*paramGetValueAtTime)(Handle param, double time, ...);
    /* The remaining members are not used here; only their count matters. */
    void* unused[12];
} ParameterSuite;

typedef struct MessageSuiteV1 {
    int (*message)(void* handle, const char* type, const char* id, const char* format, ...);
} MessageSuiteV1;

/* Kept apart from V1 because fetchSuite is asked for one version, and the table it returns must be
   read with that version's struct. */
typedef struct MessageSuiteV2 {
    int (*message)(void* handle, const char* type, const char* id, const char* format, ...);
    int (*setPersistentMessage)(void* handle, const char* type, const char* id, const char* format, ...);
    int (*clearPersistentMessage)(void* handle);
} MessageSuiteV2;

typedef struct ProgressSuiteV1 {
    int (*progressStart)(void* effect, const char* label);
    int (*progressUpdate)(void* effect, double progress);
    int (*progressEnd)(void* effect);
} ProgressSuiteV1;

typedef struct ProgressSuiteV2 {
    /* Unlike V1, progressStart takes a second string, the message id. Calling a V1 table through
       this struct would pass an argument the host does not expect. */
    int (*progressStart)(void* effect, const char* message, const char* messageId);
    int (*progressUpdate)(void* effect, double progress);
    int (*progressEnd)(void* effect);
} ProgressSuiteV2;

#endif
