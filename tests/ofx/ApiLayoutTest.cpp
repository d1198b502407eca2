// Pins the binary layout of the OpenFX C API on x86-64 Linux: every suite
// is a table of function pointers in a fixed order, and the host and plug-in
// structs are shared with binaries built elsewhere. A reordered or missing
// member fails the build here rather than crashing a real host. String and
// numeric values are pinned in StandardValuesTest.cpp.

#include <cstddef>

#include "ofxCore.h"
#include "ofxDrawSuite.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKeySyms.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxProgress.h"
#include "ofxPixels.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"

// PTR(n) is the byte offset of slot n in a table of 8-byte function pointers; for example, slot 17
// is at 136.
#define PTR(n) (8 * (n))
// Checks that the struct holds exactly count pointers. SUITE(OfxPropertySuiteV1, 18) requires 144
// bytes, so an extra or dropped member fails the build.
#define SUITE(type, count) static_assert(sizeof(type) == PTR(count), #type " size")
// Checks that a member sits in its slot. This catches two swapped members of the same type, which
// a size check alone cannot see.
#define AT(type, member, slot) static_assert(offsetof(type, member) == PTR(slot), #type "::" #member)

// Every constant in this file assumes 8-byte pointers. This assertion fails first on any other
// data model, with a message naming the real cause instead of dozens of offset failures.
static_assert(sizeof(void*) == 8, "layout checks assume LP64");

// Core structs
static_assert(sizeof(OfxHost) == 16, "OfxHost size");
// Sixteen bytes is two pointers, and fetchSuite at 8 means the host property set comes first.
static_assert(offsetof(OfxHost, fetchSuite) == 8, "OfxHost::fetchSuite");
// Forty-eight bytes needs 4 padding bytes after the int apiVersion. The two unsigned version
// fields pack together at 24 and 28 before the two function pointers.
static_assert(sizeof(OfxPlugin) == 48, "OfxPlugin size");
static_assert(offsetof(OfxPlugin, pluginApi) == 0, "OfxPlugin::pluginApi");
static_assert(offsetof(OfxPlugin, apiVersion) == 8, "OfxPlugin::apiVersion");
static_assert(offsetof(OfxPlugin, pluginIdentifier) == 16, "OfxPlugin::pluginIdentifier");
static_assert(offsetof(OfxPlugin, pluginVersionMajor) == 24, "OfxPlugin::pluginVersionMajor");
static_assert(offsetof(OfxPlugin, pluginVersionMinor) == 28, "OfxPlugin::pluginVersionMinor");
static_assert(offsetof(OfxPlugin, setHost) == 32, "OfxPlugin::setHost");
static_assert(offsetof(OfxPlugin, mainEntry) == 40, "OfxPlugin::mainEntry");
// With four ints, x2 at 8 is the third member, and with four doubles, y2 at 24 is the last. This
// fixes the x1, y1, x2, y2 order in both rectangles.
static_assert(sizeof(OfxRectI) == 16 && offsetof(OfxRectI, x2) == 8, "OfxRectI");
static_assert(sizeof(OfxRectD) == 32 && offsetof(OfxRectD, y2) == 24, "OfxRectD");
// Each point and range is two members, so 8 and 16 bytes mean 4-byte ints and 8-byte doubles with
// no padding.
static_assert(sizeof(OfxPointI) == 8 && sizeof(OfxPointD) == 16, "points");
static_assert(sizeof(OfxRangeI) == 8 && sizeof(OfxRangeD) == 16, "ranges");
// Alpha at 12 in a 16-byte struct of floats places it last, after red, green and blue.
static_assert(sizeof(OfxRGBAColourF) == 16 && offsetof(OfxRGBAColourF, a) == 12, "OfxRGBAColourF");
// The sizes give one byte, two bytes and eight bytes per channel for the B, S and D variants, with
// four channels each.
static_assert(sizeof(OfxRGBAColourB) == 4 && sizeof(OfxRGBAColourS) == 8 && sizeof(OfxRGBAColourD) == 32,
              "RGBA colours");
static_assert(sizeof(OfxRGBColourF) == 12 && sizeof(OfxRGBColourD) == 24, "RGB colours");

// Property suite
SUITE(OfxPropertySuiteV1, 18);
// The order is four single setters, four array setters, the same eight as getters, then reset and
// getDimension.
AT(OfxPropertySuiteV1, propSetPointer, 0);
AT(OfxPropertySuiteV1, propSetString, 1);
AT(OfxPropertySuiteV1, propSetDouble, 2);
AT(OfxPropertySuiteV1, propSetInt, 3);
AT(OfxPropertySuiteV1, propSetPointerN, 4);
AT(OfxPropertySuiteV1, propSetStringN, 5);
AT(OfxPropertySuiteV1, propSetDoubleN, 6);
AT(OfxPropertySuiteV1, propSetIntN, 7);
AT(OfxPropertySuiteV1, propGetPointer, 8);
AT(OfxPropertySuiteV1, propGetString, 9);
AT(OfxPropertySuiteV1, propGetDouble, 10);
AT(OfxPropertySuiteV1, propGetInt, 11);
AT(OfxPropertySuiteV1, propGetPointerN, 12);
AT(OfxPropertySuiteV1, propGetStringN, 13);
AT(OfxPropertySuiteV1, propGetDoubleN, 14);
AT(OfxPropertySuiteV1, propGetIntN, 15);
AT(OfxPropertySuiteV1, propReset, 16);
AT(OfxPropertySuiteV1, propGetDimension, 17);

// Image effect suite
SUITE(OfxImageEffectSuiteV1, 13);
AT(OfxImageEffectSuiteV1, getPropertySet, 0);
AT(OfxImageEffectSuiteV1, getParamSet, 1);
AT(OfxImageEffectSuiteV1, clipDefine, 2);
AT(OfxImageEffectSuiteV1, clipGetHandle, 3);
AT(OfxImageEffectSuiteV1, clipGetPropertySet, 4);
AT(OfxImageEffectSuiteV1, clipGetImage, 5);
AT(OfxImageEffectSuiteV1, clipReleaseImage, 6);
AT(OfxImageEffectSuiteV1, clipGetRegionOfDefinition, 7);
AT(OfxImageEffectSuiteV1, abort, 8);
AT(OfxImageEffectSuiteV1, imageMemoryAlloc, 9);
AT(OfxImageEffectSuiteV1, imageMemoryFree, 10);
AT(OfxImageEffectSuiteV1, imageMemoryLock, 11);
AT(OfxImageEffectSuiteV1, imageMemoryUnlock, 12);

// Parameter suite
SUITE(OfxParameterSuiteV1, 18);
AT(OfxParameterSuiteV1, paramDefine, 0);
AT(OfxParameterSuiteV1, paramGetHandle, 1);
AT(OfxParameterSuiteV1, paramSetGetPropertySet, 2);
AT(OfxParameterSuiteV1, paramGetPropertySet, 3);
AT(OfxParameterSuiteV1, paramGetValue, 4);
AT(OfxParameterSuiteV1, paramGetValueAtTime, 5);
// RawOfxApi.h keeps these twelve slots only as an anonymous padding array, so their positions are
// pinned here where the names exist.
AT(OfxParameterSuiteV1, paramGetDerivative, 6);
AT(OfxParameterSuiteV1, paramGetIntegral, 7);
AT(OfxParameterSuiteV1, paramSetValue, 8);
AT(OfxParameterSuiteV1, paramSetValueAtTime, 9);
AT(OfxParameterSuiteV1, paramGetNumKeys, 10);
AT(OfxParameterSuiteV1, paramGetKeyTime, 11);
AT(OfxParameterSuiteV1, paramGetKeyIndex, 12);
AT(OfxParameterSuiteV1, paramDeleteKey, 13);
AT(OfxParameterSuiteV1, paramDeleteAllKeys, 14);
AT(OfxParameterSuiteV1, paramCopy, 15);
AT(OfxParameterSuiteV1, paramEditBegin, 16);
AT(OfxParameterSuiteV1, paramEditEnd, 17);

// Parametric parameter suite
SUITE(OfxParametricParameterSuiteV1, 7);
// Seven slots, in the order the parametric parameter suite is fetched and called.
AT(OfxParametricParameterSuiteV1, parametricParamGetValue, 0);
AT(OfxParametricParameterSuiteV1, parametricParamGetNControlPoints, 1);
AT(OfxParametricParameterSuiteV1, parametricParamGetNthControlPoint, 2);
AT(OfxParametricParameterSuiteV1, parametricParamSetNthControlPoint, 3);
AT(OfxParametricParameterSuiteV1, parametricParamAddControlPoint, 4);
AT(OfxParametricParameterSuiteV1, parametricParamDeleteControlPoint, 5);
AT(OfxParametricParameterSuiteV1, parametricParamDeleteAllControlPoints, 6);

// Memory suite
SUITE(OfxMemorySuiteV1, 2);
AT(OfxMemorySuiteV1, memoryAlloc, 0);
AT(OfxMemorySuiteV1, memoryFree, 1);

// Multithread suite
SUITE(OfxMultiThreadSuiteV1, 9);
// Nine slots: four thread queries and spawning calls, then the five mutex calls.
AT(OfxMultiThreadSuiteV1, multiThread, 0);
AT(OfxMultiThreadSuiteV1, multiThreadNumCPUs, 1);
AT(OfxMultiThreadSuiteV1, multiThreadIndex, 2);
AT(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread, 3);
AT(OfxMultiThreadSuiteV1, mutexCreate, 4);
AT(OfxMultiThreadSuiteV1, mutexDestroy, 5);
AT(OfxMultiThreadSuiteV1, mutexLock, 6);
AT(OfxMultiThreadSuiteV1, mutexUnLock, 7);
AT(OfxMultiThreadSuiteV1, mutexTryLock, 8);

// Message suites
SUITE(OfxMessageSuiteV1, 1);
// Both message versions put message in slot 0. Version 2 appends its two persistent-message calls
// after it.
AT(OfxMessageSuiteV1, message, 0);
SUITE(OfxMessageSuiteV2, 3);
AT(OfxMessageSuiteV2, message, 0);
AT(OfxMessageSuiteV2, setPersistentMessage, 1);
AT(OfxMessageSuiteV2, clearPersistentMessage, 2);
// The two progress versions have the same slot count and order. They differ only in
// progressStart's arguments, which no offset or size check can detect.
SUITE(OfxProgressSuiteV1, 3);
AT(OfxProgressSuiteV1, progressStart, 0);
AT(OfxProgressSuiteV1, progressUpdate, 1);
AT(OfxProgressSuiteV1, progressEnd, 2);
SUITE(OfxProgressSuiteV2, 3);
AT(OfxProgressSuiteV2, progressStart, 0);
AT(OfxProgressSuiteV2, progressUpdate, 1);
AT(OfxProgressSuiteV2, progressEnd, 2);

// Interact suite
SUITE(OfxInteractSuiteV1, 3);
// Three interact slots, in the order the overlay calls them.
AT(OfxInteractSuiteV1, interactSwapBuffers, 0);
AT(OfxInteractSuiteV1, interactRedraw, 1);
AT(OfxInteractSuiteV1, interactGetPropertySet, 2);

// Draw suite
SUITE(OfxDrawSuiteV1, 6);
// Six draw slots, whose functions take the draw enums below by value.
AT(OfxDrawSuiteV1, getColour, 0);
AT(OfxDrawSuiteV1, setColour, 1);
AT(OfxDrawSuiteV1, setLineWidth, 2);
AT(OfxDrawSuiteV1, setLineStipple, 3);
AT(OfxDrawSuiteV1, draw, 4);
AT(OfxDrawSuiteV1, drawText, 5);
// The draw functions take these enums by value, so the enum must occupy exactly an int on both
// sides of the call.
static_assert(sizeof(OfxDrawPrimitive) == sizeof(int), "draw enums are int-sized");
// Pins one member of each draw enum by number, since a plug-in built against another header passes
// the number, not the name.
static_assert(kOfxDrawPrimitiveEllipse == 5 && kOfxStandardColourOverlayText == 6 &&
                  kOfxDrawLineStipplePatternDotDash == 4,
              "draw enum values");
// Pins the horizontal and vertical centring values as the numbers written, which binaries built
// elsewhere pass unchanged.
static_assert(kOfxDrawTextAlignmentCenterH == 3 && kOfxDrawTextAlignmentCenterV == 0x14, "alignment values");

// Time line suite
SUITE(OfxTimeLineSuiteV1, 3);
// Three time line slots: get the current time, go to a time, and get the bounds.
AT(OfxTimeLineSuiteV1, getTime, 0);
AT(OfxTimeLineSuiteV1, gotoTime, 1);
AT(OfxTimeLineSuiteV1, getTimeBounds, 2);

// OpenGL texture suite
SUITE(OfxImageEffectOpenGLRenderSuiteV1, 3);
// Three slots for the OpenGL render suite: load a clip texture, free it, and flush resources.
AT(OfxImageEffectOpenGLRenderSuiteV1, clipLoadTexture, 0);
AT(OfxImageEffectOpenGLRenderSuiteV1, clipFreeTexture, 1);
AT(OfxImageEffectOpenGLRenderSuiteV1, flushResources, 2);

// Status codes are shared numbers, not just names.
static_assert(kOfxStatOK == 0 && kOfxStatFailed == 1 && kOfxStatErrFatal == 2 && kOfxStatErrUnknown == 3 &&
                  kOfxStatErrMissingHostFeature == 4 && kOfxStatErrUnsupported == 5 && kOfxStatErrExists == 6 &&
                  kOfxStatErrFormat == 7 && kOfxStatErrMemory == 8 && kOfxStatErrBadHandle == 9 &&
                  kOfxStatErrBadIndex == 10 && kOfxStatErrValue == 11 && kOfxStatReplyYes == 12 &&
                  kOfxStatReplyNo == 13 && kOfxStatReplyDefault == 14 && kOfxStatErrImageFormat == 1000 &&
                  kOfxStatGPUOutOfMemory == 1001 && kOfxStatGPURenderFailed == 1002,
              "status codes");
// F1 to F4 are consecutive, 0xffbe to 0xffc1. The digit 1 uses its ASCII code, 0x31.
static_assert(kOfxKey_F1 == 0xffbe && kOfxKey_F4 == 0xffc1 && kOfxKey_1 == 0x31 && kOfxKey_Escape == 0xff1b,
              "key symbols");
