#pragma once
// The six fixed-layout parameter blocks every effect kernel receives, by
// value, in this argument order:
//
//   1 SystemParameters     236 bytes   frame, time, pass and execution state
//   2 PipelineParameters    16 bytes   effect name and version texts
//   3 working image          8 bytes   texture object (chosen by the launcher)
//   4 SourceConnections    904 bytes   up to 16 source textures
//   5 output surface         8 bytes   surface object of the pass's array
//   6 AnimatedParameters  1212 bytes   packed parameter values by kind
//   7 BundledResources     648 bytes   up to 16 bundled textures
//   8 DeviceBuffers        200 bytes   up to 8 named device buffers
//
// 3232 bytes in all, inside the 4096 bytes CUDA allows for kernel
// parameters. The layouts are a contract with kernels compiled separately
// (and with nvcc), so every byte is spelled out: reserved words and padding
// are named members. A block value-initialised with {} (or memset to zero)
// is therefore zero in every byte; the few reserved words with a fixed
// value are written by makeSystemParameters() and addExternalInput().
//
// Little-endian, natural alignment, 64-bit pointers and object handles; a
// flag is one byte holding 0 or 1. Name pointers are host addresses valid
// for the duration of a launch; device code never dereferences them.
//
// This header is read by host C++ and by kernel sources, so it keeps to what
// both nvcc and a host compiler accept.

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#ifndef __cplusplus
#error "KernelParameters.h is C++"
#endif

constexpr int MAX_SOURCES = 16;
constexpr int MAX_FLOAT_PARAMS = 64;
constexpr int MAX_INT_PARAMS = 32;
constexpr int MAX_BOOL_PARAMS = 32;
constexpr int MAX_VEC2_PARAMS = 16;
constexpr int MAX_VEC3_PARAMS = 16;
constexpr int MAX_COLOR_PARAMS = 16;
constexpr int MAX_COLOR_RGBA_PARAMS = 16;
constexpr int MAX_BUNDLED_RESOURCES = 16;
constexpr int MAX_DEVICE_BUFFERS = 8;

// Texture and surface object handles as CUDA defines them.
using KernelTextureHandle = unsigned long long;
using KernelSurfaceHandle = unsigned long long;

struct SystemParameters {
    int32_t width;
    int32_t height;
    float time;  // render time in frames (0 without render arguments)
    float frameRate;
    int32_t frameNumber;  // trunc(time * 24.0)
    float reserved20;     // always 100.0
    float pixelAspectRatio;
    float imageAspect;  // pixelAspectRatio * width / height
    float renderScaleX;
    float renderScaleY;
    uint8_t reserved40;
    uint8_t isInteractive;
    uint8_t padding42[2];
    int32_t renderWindowX1;
    int32_t renderWindowY1;
    int32_t renderWindowX2;
    int32_t renderWindowY2;
    uint8_t isSequential;
    uint8_t padding61[3];
    int32_t currentExecution;
    int32_t totalExecutions;
    int32_t currentKernel;
    int32_t totalKernels;
    int32_t currentPass;
    int32_t totalPasses;
    int32_t currentPipelineExecution;
    int32_t totalPipelineExecutions;
    int32_t currentPipeline;
    int32_t totalPipelines;
    int32_t currentProcessExecution;
    int32_t totalProcessExecutions;
    int32_t reserved112;  // always 32
    int32_t reserved116;  // always 32
    int32_t reserved120;  // always 3
    uint8_t reserved124;
    uint8_t padding125[3];
    float reserved128;  // always 1.0
    uint8_t reserved132[8];
    float globalBlend;
    float transitionProgress;
    int32_t isTransition;
    uint8_t accumulationValid;
    uint8_t padding153[3];
    int32_t reserved156;
    int32_t reserved160;         // always -1
    int32_t reserved164;         // always -1
    float lastAccumulationTime;  // -1 before the first accumulation copy
    uint8_t strobeActive;
    uint8_t padding173[3];
    int32_t dispatchCount;  // elements of a count dispatch; 0 for image dispatch
    uint8_t reserved180[56];
};

struct PipelineParameters {
    const char* effectName;
    const char* version;  // "1.0"
};

struct SourceEntry {
    KernelTextureHandle textureObject;  // 0 when there is none
    uint8_t isConnected;
    uint8_t padding9[7];
    const char* name;
    int32_t borderMode;   // 0 clamp, 1 repeat, 2 mirror, 3 black
    int32_t noInputMode;  // 0 error, 1 black, 2 white, 3 transparent
    uint8_t reserved32;
    uint8_t padding33[3];
    int32_t reserved36;  // -1 in a used entry
    int32_t reserved40;
    int32_t reserved44;
    int32_t reserved48;  // 4 in a used entry
    uint8_t padding52[4];
};

struct SourceConnections {
    SourceEntry sources[MAX_SOURCES];
    int32_t sourceCount;
    uint8_t padding900[4];

    // Appends one source; a full block (16 sources) is left unchanged and the
    // source is dropped. Every caller passes a, b, c = 0, 0, 4.
    void addExternalInput(KernelTextureHandle texture, bool connected, const char* name, int borderMode,
                          int noInputMode, int a, int b, int c) {
        if (sourceCount < 0 || sourceCount >= MAX_SOURCES) return;
        SourceEntry& e = sources[sourceCount];
        e.textureObject = texture;
        e.isConnected = connected ? 1 : 0;
        e.name = name;
        e.borderMode = borderMode;
        e.noInputMode = noInputMode;
        e.reserved32 = 0;
        e.reserved36 = -1;
        e.reserved40 = a;
        e.reserved44 = b;
        e.reserved48 = c;
        ++sourceCount;
    }
};

struct AnimatedParameters {
    float floatParams[MAX_FLOAT_PARAMS];
    int32_t intParams[MAX_INT_PARAMS];
    uint8_t boolParams[MAX_BOOL_PARAMS];
    float vec2Params[MAX_VEC2_PARAMS][2];
    float vec3Params[MAX_VEC3_PARAMS][3];
    float colorParams[MAX_COLOR_PARAMS][3];           // r, g, b
    float colorRGBAParams[MAX_COLOR_RGBA_PARAMS][4];  // r, g, b, a
    int32_t floatCount;
    int32_t intCount;
    int32_t boolCount;
    int32_t vec2Count;
    int32_t vec3Count;
    int32_t colorCount;
    int32_t colorRGBACount;
};

struct BundledResourceEntry {
    KernelTextureHandle textureObject;
    const char* name;
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t samplerMode;  // 1 nearest, 0 linear
    int32_t wrapMode;     // 0 clamp, 1 repeat, 2 mirror
    uint8_t padding36[4];
};

struct BundledResources {
    BundledResourceEntry resources[MAX_BUNDLED_RESOURCES];
    int32_t resourceCount;
    uint8_t padding644[4];
};

struct DeviceBufferEntry {
    void* data;
    int32_t count;
    int32_t elementSize;
    const char* name;
};

struct DeviceBuffers {
    DeviceBufferEntry buffers[MAX_DEVICE_BUFFERS];
    int32_t bufferCount;
    uint8_t padding196[4];
};

// A SystemParameters block zero in every byte except the reserved words with
// a fixed value.
inline SystemParameters makeSystemParameters() {
    SystemParameters p{};
    p.reserved20 = 100.0f;
    p.reserved112 = 32;
    p.reserved116 = 32;
    p.reserved120 = 3;
    p.reserved128 = 1.0f;
    p.reserved160 = -1;
    p.reserved164 = -1;
    return p;
}

// ---- layout checks (host compiler and nvcc alike) -----------------------------

#define OFXFW_CHECK_FIELD(Type, field, offset) \
    static_assert(offsetof(Type, field) == (offset), #Type "::" #field " must sit at byte " #offset)

template <class Block>
struct IsKernelBlock {
    static constexpr bool value = std::is_trivially_copyable<Block>::value && std::is_standard_layout<Block>::value;
};
static_assert(IsKernelBlock<SystemParameters>::value && IsKernelBlock<PipelineParameters>::value &&
                  IsKernelBlock<SourceConnections>::value && IsKernelBlock<AnimatedParameters>::value &&
                  IsKernelBlock<BundledResources>::value && IsKernelBlock<DeviceBuffers>::value,
              "parameter blocks are plain bytes, copied by value into kernel launches");
static_assert(sizeof(void*) == 8, "kernel parameter blocks assume 64-bit pointers");
static_assert(sizeof(KernelTextureHandle) == 8, "object handles are 64-bit");

static_assert(sizeof(SystemParameters) == 236 && alignof(SystemParameters) == 4, "SystemParameters layout");
OFXFW_CHECK_FIELD(SystemParameters, width, 0);
OFXFW_CHECK_FIELD(SystemParameters, height, 4);
OFXFW_CHECK_FIELD(SystemParameters, time, 8);
OFXFW_CHECK_FIELD(SystemParameters, frameRate, 12);
OFXFW_CHECK_FIELD(SystemParameters, frameNumber, 16);
OFXFW_CHECK_FIELD(SystemParameters, reserved20, 20);
OFXFW_CHECK_FIELD(SystemParameters, pixelAspectRatio, 24);
OFXFW_CHECK_FIELD(SystemParameters, imageAspect, 28);
OFXFW_CHECK_FIELD(SystemParameters, renderScaleX, 32);
OFXFW_CHECK_FIELD(SystemParameters, renderScaleY, 36);
OFXFW_CHECK_FIELD(SystemParameters, reserved40, 40);
OFXFW_CHECK_FIELD(SystemParameters, isInteractive, 41);
OFXFW_CHECK_FIELD(SystemParameters, renderWindowX1, 44);
OFXFW_CHECK_FIELD(SystemParameters, renderWindowY1, 48);
OFXFW_CHECK_FIELD(SystemParameters, renderWindowX2, 52);
OFXFW_CHECK_FIELD(SystemParameters, renderWindowY2, 56);
OFXFW_CHECK_FIELD(SystemParameters, isSequential, 60);
OFXFW_CHECK_FIELD(SystemParameters, currentExecution, 64);
OFXFW_CHECK_FIELD(SystemParameters, totalExecutions, 68);
OFXFW_CHECK_FIELD(SystemParameters, currentKernel, 72);
OFXFW_CHECK_FIELD(SystemParameters, totalKernels, 76);
OFXFW_CHECK_FIELD(SystemParameters, currentPass, 80);
OFXFW_CHECK_FIELD(SystemParameters, totalPasses, 84);
OFXFW_CHECK_FIELD(SystemParameters, currentPipelineExecution, 88);
OFXFW_CHECK_FIELD(SystemParameters, totalPipelineExecutions, 92);
OFXFW_CHECK_FIELD(SystemParameters, currentPipeline, 96);
OFXFW_CHECK_FIELD(SystemParameters, totalPipelines, 100);
OFXFW_CHECK_FIELD(SystemParameters, currentProcessExecution, 104);
OFXFW_CHECK_FIELD(SystemParameters, totalProcessExecutions, 108);
OFXFW_CHECK_FIELD(SystemParameters, reserved112, 112);
OFXFW_CHECK_FIELD(SystemParameters, reserved116, 116);
OFXFW_CHECK_FIELD(SystemParameters, reserved120, 120);
OFXFW_CHECK_FIELD(SystemParameters, reserved124, 124);
OFXFW_CHECK_FIELD(SystemParameters, reserved128, 128);
OFXFW_CHECK_FIELD(SystemParameters, reserved132, 132);
OFXFW_CHECK_FIELD(SystemParameters, globalBlend, 140);
OFXFW_CHECK_FIELD(SystemParameters, transitionProgress, 144);
OFXFW_CHECK_FIELD(SystemParameters, isTransition, 148);
OFXFW_CHECK_FIELD(SystemParameters, accumulationValid, 152);
OFXFW_CHECK_FIELD(SystemParameters, reserved156, 156);
OFXFW_CHECK_FIELD(SystemParameters, reserved160, 160);
OFXFW_CHECK_FIELD(SystemParameters, reserved164, 164);
OFXFW_CHECK_FIELD(SystemParameters, lastAccumulationTime, 168);
OFXFW_CHECK_FIELD(SystemParameters, strobeActive, 172);
OFXFW_CHECK_FIELD(SystemParameters, dispatchCount, 176);
OFXFW_CHECK_FIELD(SystemParameters, reserved180, 180);

static_assert(sizeof(PipelineParameters) == 16 && alignof(PipelineParameters) == 8, "PipelineParameters layout");
OFXFW_CHECK_FIELD(PipelineParameters, effectName, 0);
OFXFW_CHECK_FIELD(PipelineParameters, version, 8);

static_assert(sizeof(SourceEntry) == 56 && alignof(SourceEntry) == 8, "SourceEntry layout");
OFXFW_CHECK_FIELD(SourceEntry, textureObject, 0);
OFXFW_CHECK_FIELD(SourceEntry, isConnected, 8);
OFXFW_CHECK_FIELD(SourceEntry, name, 16);
OFXFW_CHECK_FIELD(SourceEntry, borderMode, 24);
OFXFW_CHECK_FIELD(SourceEntry, noInputMode, 28);
OFXFW_CHECK_FIELD(SourceEntry, reserved32, 32);
OFXFW_CHECK_FIELD(SourceEntry, reserved36, 36);
OFXFW_CHECK_FIELD(SourceEntry, reserved40, 40);
OFXFW_CHECK_FIELD(SourceEntry, reserved44, 44);
OFXFW_CHECK_FIELD(SourceEntry, reserved48, 48);
static_assert(sizeof(SourceConnections) == 904 && alignof(SourceConnections) == 8, "SourceConnections layout");
OFXFW_CHECK_FIELD(SourceConnections, sources, 0);
OFXFW_CHECK_FIELD(SourceConnections, sourceCount, 896);

static_assert(sizeof(AnimatedParameters) == 1212 && alignof(AnimatedParameters) == 4, "AnimatedParameters layout");
OFXFW_CHECK_FIELD(AnimatedParameters, floatParams, 0);
OFXFW_CHECK_FIELD(AnimatedParameters, intParams, 256);
OFXFW_CHECK_FIELD(AnimatedParameters, boolParams, 384);
OFXFW_CHECK_FIELD(AnimatedParameters, vec2Params, 416);
OFXFW_CHECK_FIELD(AnimatedParameters, vec3Params, 544);
OFXFW_CHECK_FIELD(AnimatedParameters, colorParams, 736);
OFXFW_CHECK_FIELD(AnimatedParameters, colorRGBAParams, 928);
OFXFW_CHECK_FIELD(AnimatedParameters, floatCount, 1184);
OFXFW_CHECK_FIELD(AnimatedParameters, intCount, 1188);
OFXFW_CHECK_FIELD(AnimatedParameters, boolCount, 1192);
OFXFW_CHECK_FIELD(AnimatedParameters, vec2Count, 1196);
OFXFW_CHECK_FIELD(AnimatedParameters, vec3Count, 1200);
OFXFW_CHECK_FIELD(AnimatedParameters, colorCount, 1204);
OFXFW_CHECK_FIELD(AnimatedParameters, colorRGBACount, 1208);

static_assert(sizeof(BundledResourceEntry) == 40 && alignof(BundledResourceEntry) == 8, "BundledResourceEntry layout");
OFXFW_CHECK_FIELD(BundledResourceEntry, textureObject, 0);
OFXFW_CHECK_FIELD(BundledResourceEntry, name, 8);
OFXFW_CHECK_FIELD(BundledResourceEntry, width, 16);
OFXFW_CHECK_FIELD(BundledResourceEntry, height, 20);
OFXFW_CHECK_FIELD(BundledResourceEntry, channels, 24);
OFXFW_CHECK_FIELD(BundledResourceEntry, samplerMode, 28);
OFXFW_CHECK_FIELD(BundledResourceEntry, wrapMode, 32);
static_assert(sizeof(BundledResources) == 648 && alignof(BundledResources) == 8, "BundledResources layout");
OFXFW_CHECK_FIELD(BundledResources, resources, 0);
OFXFW_CHECK_FIELD(BundledResources, resourceCount, 640);

static_assert(sizeof(DeviceBufferEntry) == 24 && alignof(DeviceBufferEntry) == 8, "DeviceBufferEntry layout");
OFXFW_CHECK_FIELD(DeviceBufferEntry, data, 0);
OFXFW_CHECK_FIELD(DeviceBufferEntry, count, 8);
OFXFW_CHECK_FIELD(DeviceBufferEntry, elementSize, 12);
OFXFW_CHECK_FIELD(DeviceBufferEntry, name, 16);
static_assert(sizeof(DeviceBuffers) == 200 && alignof(DeviceBuffers) == 8, "DeviceBuffers layout");
OFXFW_CHECK_FIELD(DeviceBuffers, buffers, 0);
OFXFW_CHECK_FIELD(DeviceBuffers, bufferCount, 192);

static_assert(sizeof(SystemParameters) + sizeof(PipelineParameters) + 8 + sizeof(SourceConnections) + 8 +
                      sizeof(AnimatedParameters) + sizeof(BundledResources) + sizeof(DeviceBuffers) ==
                  3232,
              "the eight kernel arguments take 3232 bytes");

#undef OFXFW_CHECK_FIELD
