#pragma once
// The kinds a definition names in text (parameter types, modes, operators,
// platforms...), as enums. The reader turns each text into its kind once;
// everything after it switches on the enum, so a kind nobody handles is a
// compiler warning rather than a silently wrong branch. Every enum has an
// Unknown for text the reader does not recognise (the text itself stays in
// the definition for messages).

#include <string_view>

enum class ParamType {
    Double,
    Float,
    Int,
    Bool,
    String,
    FilePath,
    PushButton,
    Curve,
    Choice,
    Color,
    Vec2,
    Vec3,
    ColorRGBA,
    Unknown,
};

// How a source is sampled outside the image.
enum class BorderMode { Clamp, Repeat, Mirror, Black, Unknown };

// What a source that is not connected reads as.
enum class NoInputMode { Error, Black, White, Transparent, Unknown };

enum class ResourceSampler { Linear, Nearest, Unknown };
enum class ResourceWrap { Clamp, Repeat, Mirror, Unknown };

enum class KernelPlatform { Cuda, OpenCL, Metal, Unknown };

// Image: one thread per pixel; Count: one per element of a device buffer.
enum class DispatchMode { Image, Count, Unknown };

enum class IdentityOperator { Equal, NotEqual, LessThan, LessEqual, GreaterThan, GreaterEqual, Unknown };

enum class DeviceBufferType { Float, Float2, Float3, Float4, Int, Uint32, Uint64, Unknown };

enum class CurveShape { Linear, EaseIn, EaseOut, EaseInOut, Unknown };

enum class ResolutionDependency { None, Width, Height, XY, Unknown };

// The channel a component of a colour or vector parameter stands for.
enum class ComponentChannel { R, G, B, A, X, Y, Z, Unknown };

// The definition's debug level: Unset when empty; Debug and Info match any
// letter case, None only in lower case (as the logger has always read them).
enum class DebugLevelSetting { Unset, None, Debug, Info, Unknown };

// Text to kind; anything unrecognised (including empty text) is Unknown,
// except for parseDebugLevelSetting, where empty text is Unset. Matching is
// case-sensitive unless stated.
ParamType parseParamType(std::string_view text);
BorderMode parseBorderMode(std::string_view text);
NoInputMode parseNoInputMode(std::string_view text);
ResourceSampler parseResourceSampler(std::string_view text);
ResourceWrap parseResourceWrap(std::string_view text);
KernelPlatform parseKernelPlatform(std::string_view text);
DispatchMode parseDispatchMode(std::string_view text);
IdentityOperator parseIdentityOperator(std::string_view text);
DeviceBufferType parseDeviceBufferType(std::string_view text);
CurveShape parseCurveShape(std::string_view text);
ResolutionDependency parseResolutionDependency(std::string_view text);
ComponentChannel parseComponentChannel(std::string_view text);
DebugLevelSetting parseDebugLevelSetting(std::string_view text);

// Kind to the text a definition writes for it ("unknown" for Unknown), for
// messages and log lines.
const char* kernelPlatformName(KernelPlatform platform);
