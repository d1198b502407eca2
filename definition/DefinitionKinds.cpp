// Text to kind, one table per kind.

#include "definition/DefinitionKinds.h"

#include <cctype>
#include <string>
#include <utility>

namespace {

// A linear scan that returns the kind of the first entry equal to the text. Matching is
// byte-exact, so letter case and surrounding blanks count; each table has only a handful of
// entries.
template <class Kind, std::size_t N>
Kind lookup(std::string_view text, const std::pair<std::string_view, Kind> (&table)[N], Kind unknown) {
    for (const auto& entry : table) {
        if (entry.first == text) return entry.second;
    }
    return unknown;
}

// Each byte is cast to unsigned char before tolower, because passing a negative char to it is
// undefined behaviour.
std::string lowered(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

ParamType parseParamType(std::string_view text) {
    // A function-local static: each table is built on the first call and shared by every later
    // one. It holds the same thirteen names as the type list of the definition linter.
    static const std::pair<std::string_view, ParamType> table[] = {
        {"double", ParamType::Double},
        {"float", ParamType::Float},
        {"int", ParamType::Int},
        {"bool", ParamType::Bool},
        {"string", ParamType::String},
        {"filepath", ParamType::FilePath},
        {"pushbutton", ParamType::PushButton},
        {"curve", ParamType::Curve},
        {"choice", ParamType::Choice},
        {"color", ParamType::Color},
        {"vec2", ParamType::Vec2},
        {"vec3", ParamType::Vec3},
        {"color_rgba", ParamType::ColorRGBA},
    };
    return lookup(text, table, ParamType::Unknown);
}

BorderMode parseBorderMode(std::string_view text) {
    // "black" appears here and in the no-input table. Each parser has its own table, so the same
    // text maps to a different enum for each kind.
    static const std::pair<std::string_view, BorderMode> table[] = {
        {"clamp", BorderMode::Clamp},
        {"repeat", BorderMode::Repeat},
        {"mirror", BorderMode::Mirror},
        {"black", BorderMode::Black},
    };
    return lookup(text, table, BorderMode::Unknown);
}

NoInputMode parseNoInputMode(std::string_view text) {
    static const std::pair<std::string_view, NoInputMode> table[] = {
        {"error", NoInputMode::Error},
        {"black", NoInputMode::Black},
        {"white", NoInputMode::White},
        {"transparent", NoInputMode::Transparent},
    };
    return lookup(text, table, NoInputMode::Unknown);
}

ResourceSampler parseResourceSampler(std::string_view text) {
    static const std::pair<std::string_view, ResourceSampler> table[] = {
        {"linear", ResourceSampler::Linear},
        {"nearest", ResourceSampler::Nearest},
    };
    return lookup(text, table, ResourceSampler::Unknown);
}

ResourceWrap parseResourceWrap(std::string_view text) {
    // Wrap modes have no black, unlike border modes, so "black" reads as Unknown here.
    static const std::pair<std::string_view, ResourceWrap> table[] = {
        {"clamp", ResourceWrap::Clamp},
        {"repeat", ResourceWrap::Repeat},
        {"mirror", ResourceWrap::Mirror},
    };
    return lookup(text, table, ResourceWrap::Unknown);
}

KernelPlatform parseKernelPlatform(std::string_view text) {
    // Only lower case matches: "CUDA" or "OpenCL" read as Unknown.
    static const std::pair<std::string_view, KernelPlatform> table[] = {
        {"cuda", KernelPlatform::Cuda},
        {"opencl", KernelPlatform::OpenCL},
        {"metal", KernelPlatform::Metal},
    };
    return lookup(text, table, KernelPlatform::Unknown);
}

// The switch has no default, so adding a platform without a name here draws a compiler warning.
// Unknown breaks out to the shared "unknown" return, which also catches any value outside the
// enum.
const char* kernelPlatformName(KernelPlatform platform) {
    switch (platform) {
        case KernelPlatform::Cuda:
            return "cuda";
        case KernelPlatform::OpenCL:
            return "opencl";
        case KernelPlatform::Metal:
            return "metal";
        case KernelPlatform::Unknown:
            break;
    }
    return "unknown";
}

DispatchMode parseDispatchMode(std::string_view text) {
    static const std::pair<std::string_view, DispatchMode> table[] = {
        {"image", DispatchMode::Image},
        {"count", DispatchMode::Count},
    };
    return lookup(text, table, DispatchMode::Unknown);
}

IdentityOperator parseIdentityOperator(std::string_view text) {
    // Operator names are camel case and matched exactly: "notequal" or "NotEqual" read as Unknown.
    static const std::pair<std::string_view, IdentityOperator> table[] = {
        {"equal", IdentityOperator::Equal},
        {"notEqual", IdentityOperator::NotEqual},
        {"lessThan", IdentityOperator::LessThan},
        {"lessEqual", IdentityOperator::LessEqual},
        {"greaterThan", IdentityOperator::GreaterThan},
        {"greaterEqual", IdentityOperator::GreaterEqual},
    };
    return lookup(text, table, IdentityOperator::Unknown);
}

DeviceBufferType parseDeviceBufferType(std::string_view text) {
    static const std::pair<std::string_view, DeviceBufferType> table[] = {
        {"float", DeviceBufferType::Float},   {"float2", DeviceBufferType::Float2},
        {"float3", DeviceBufferType::Float3}, {"float4", DeviceBufferType::Float4},
        {"int", DeviceBufferType::Int},       {"uint32", DeviceBufferType::Uint32},
        {"uint64", DeviceBufferType::Uint64},
    };
    return lookup(text, table, DeviceBufferType::Unknown);
}

CurveShape parseCurveShape(std::string_view text) {
    // The words of a shape name are joined by underscores, so "ease-in" reads as Unknown.
    static const std::pair<std::string_view, CurveShape> table[] = {
        {"linear", CurveShape::Linear},
        {"ease_in", CurveShape::EaseIn},
        {"ease_out", CurveShape::EaseOut},
        {"ease_in_out", CurveShape::EaseInOut},
    };
    return lookup(text, table, CurveShape::Unknown);
}

ResolutionDependency parseResolutionDependency(std::string_view text) {
    static const std::pair<std::string_view, ResolutionDependency> table[] = {
        {"none", ResolutionDependency::None},
        {"width", ResolutionDependency::Width},
        {"height", ResolutionDependency::Height},
        {"xy", ResolutionDependency::XY},
    };
    return lookup(text, table, ResolutionDependency::Unknown);
}

ComponentChannel parseComponentChannel(std::string_view text) {
    // Only single lower-case letters match: "R" or "red" read as Unknown.
    static const std::pair<std::string_view, ComponentChannel> table[] = {
        {"r", ComponentChannel::R}, {"g", ComponentChannel::G}, {"b", ComponentChannel::B}, {"a", ComponentChannel::A},
        {"x", ComponentChannel::X}, {"y", ComponentChannel::Y}, {"z", ComponentChannel::Z},
    };
    return lookup(text, table, ComponentChannel::Unknown);
}

DebugLevelSetting parseDebugLevelSetting(std::string_view text) {
    // Empty text is tested first, so it becomes Unset rather than Unknown.
    if (text.empty()) return DebugLevelSetting::Unset;
    // "none" is compared before lowering, so "None" or "NONE" fall through and read as Unknown.
    if (text == "none") return DebugLevelSetting::None;
    // Only after that is the text lowered: "DEBUG" and "Info" match, and any other text is
    // Unknown.
    const std::string lower = lowered(text);
    if (lower == "debug") return DebugLevelSetting::Debug;
    if (lower == "info") return DebugLevelSetting::Info;
    return DebugLevelSetting::Unknown;
}
