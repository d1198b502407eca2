// Text to kind for every kind a definition names, and the reader storing
// the kinds beside the texts it read.

#include <gtest/gtest.h>

#include <string>

#include "DefinitionTestSupport.h"
#include "definition/DefinitionKinds.h"

namespace {

// Pairs one input text with the kind its parser must return; one template gives every enum below
// the same table shape.
template <class Kind>
struct KindCase {
    const char* text;
    Kind kind;
};

// The array reference lets the braced list at each call become a temporary array whose length N is
// deduced, so no count is written by hand. The parser is passed as a plain function taking
// string_view, so each case's const char* text converts implicitly.
template <class Kind, std::size_t N>
void expectKinds(Kind (*parse)(std::string_view), const KindCase<Kind> (&cases)[N]) {
    // EXPECT_EQ does not stop the test on a failure, so one wrong mapping still lets the rest of
    // the table run. The text is printed in quotes so that an empty case shows as ''.
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.kind) << "'" << c.text << "'";
}

// Each table lists every text its enum names, then near-misses: other capitalisation, other
// spellings and, for some enums, the empty text. All of these map to Unknown; the only exception
// is the DebugLevelSetting table at the end.
TEST(DefinitionKinds, EveryTextMapsToItsKindAndAnythingElseIsUnknown) {
    // "Double" and "colour" give Unknown, so matching is exact and case-sensitive, and only the
    // spelling "color" is accepted.
    expectKinds<ParamType>(parseParamType, {{"double", ParamType::Double},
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
                                            {"Double", ParamType::Unknown},
                                            {"colour", ParamType::Unknown},
                                            {"", ParamType::Unknown}});
    // "wrap" is not a border mode, and "black" is one here although ResourceWrap below rejects it.
    expectKinds<BorderMode>(parseBorderMode, {{"clamp", BorderMode::Clamp},
                                              {"repeat", BorderMode::Repeat},
                                              {"mirror", BorderMode::Mirror},
                                              {"black", BorderMode::Black},
                                              {"wrap", BorderMode::Unknown},
                                              {"", BorderMode::Unknown}});
    // "black" also names a BorderMode. The two parsers return separate enums, so sharing a word
    // between them is allowed.
    expectKinds<NoInputMode>(parseNoInputMode, {{"error", NoInputMode::Error},
                                                {"black", NoInputMode::Black},
                                                {"white", NoInputMode::White},
                                                {"transparent", NoInputMode::Transparent},
                                                {"White", NoInputMode::Unknown},
                                                {"", NoInputMode::Unknown}});
    // No empty-text case is listed here, so the table does not fix what an empty sampler gives.
    expectKinds<ResourceSampler>(parseResourceSampler, {{"linear", ResourceSampler::Linear},
                                                        {"nearest", ResourceSampler::Nearest},
                                                        {"Nearest", ResourceSampler::Unknown}});
    // The same words as BorderMode except "black", which gives Unknown here. Merging the two
    // parsers would break one of the two tables.
    expectKinds<ResourceWrap>(parseResourceWrap, {{"clamp", ResourceWrap::Clamp},
                                                  {"repeat", ResourceWrap::Repeat},
                                                  {"mirror", ResourceWrap::Mirror},
                                                  {"black", ResourceWrap::Unknown}});
    // Only lower-case platform names are accepted, and "vulkan" is not a platform.
    expectKinds<KernelPlatform>(parseKernelPlatform, {{"cuda", KernelPlatform::Cuda},
                                                      {"opencl", KernelPlatform::OpenCL},
                                                      {"metal", KernelPlatform::Metal},
                                                      {"CUDA", KernelPlatform::Unknown},
                                                      {"vulkan", KernelPlatform::Unknown}});
    // Two dispatch modes; any other word, such as "pixels", gives Unknown.
    expectKinds<DispatchMode>(
        parseDispatchMode,
        {{"image", DispatchMode::Image}, {"count", DispatchMode::Count}, {"pixels", DispatchMode::Unknown}});
    // The operators are camelCase words; the symbol "==" and the capitalised "Equal" are both
    // Unknown.
    expectKinds<IdentityOperator>(parseIdentityOperator, {{"equal", IdentityOperator::Equal},
                                                          {"notEqual", IdentityOperator::NotEqual},
                                                          {"lessThan", IdentityOperator::LessThan},
                                                          {"lessEqual", IdentityOperator::LessEqual},
                                                          {"greaterThan", IdentityOperator::GreaterThan},
                                                          {"greaterEqual", IdentityOperator::GreaterEqual},
                                                          {"Equal", IdentityOperator::Unknown},
                                                          {"==", IdentityOperator::Unknown}});
    // "double" is rejected as a buffer element type, although parseParamType accepts it above.
    expectKinds<DeviceBufferType>(parseDeviceBufferType, {{"float", DeviceBufferType::Float},
                                                          {"float2", DeviceBufferType::Float2},
                                                          {"float3", DeviceBufferType::Float3},
                                                          {"float4", DeviceBufferType::Float4},
                                                          {"int", DeviceBufferType::Int},
                                                          {"uint32", DeviceBufferType::Uint32},
                                                          {"uint64", DeviceBufferType::Uint64},
                                                          {"double", DeviceBufferType::Unknown}});
    // Shape names use underscores, so the hyphenated "ease-in" gives Unknown.
    expectKinds<CurveShape>(parseCurveShape, {{"linear", CurveShape::Linear},
                                              {"ease_in", CurveShape::EaseIn},
                                              {"ease_out", CurveShape::EaseOut},
                                              {"ease_in_out", CurveShape::EaseInOut},
                                              {"ease-in", CurveShape::Unknown}});
    // Only the lower-case "xy" gives XY.
    expectKinds<ResolutionDependency>(parseResolutionDependency, {{"none", ResolutionDependency::None},
                                                                  {"width", ResolutionDependency::Width},
                                                                  {"height", ResolutionDependency::Height},
                                                                  {"xy", ResolutionDependency::XY},
                                                                  {"XY", ResolutionDependency::Unknown}});
    // Channels are single lower-case letters. "w" gives Unknown although "x", "y" and "z" are
    // accepted.
    expectKinds<ComponentChannel>(parseComponentChannel, {{"r", ComponentChannel::R},
                                                          {"g", ComponentChannel::G},
                                                          {"b", ComponentChannel::B},
                                                          {"a", ComponentChannel::A},
                                                          {"x", ComponentChannel::X},
                                                          {"y", ComponentChannel::Y},
                                                          {"z", ComponentChannel::Z},
                                                          {"R", ComponentChannel::Unknown},
                                                          {"w", ComponentChannel::Unknown}});
    // The empty text gives Unset rather than Unknown. Both "debug" and "DEBUG" give Debug and
    // "Info" gives Info, yet "None" gives Unknown, so no single case rule covers every value.
    expectKinds<DebugLevelSetting>(parseDebugLevelSetting, {{"", DebugLevelSetting::Unset},
                                                            {"none", DebugLevelSetting::None},
                                                            {"None", DebugLevelSetting::Unknown},
                                                            {"debug", DebugLevelSetting::Debug},
                                                            {"DEBUG", DebugLevelSetting::Debug},
                                                            {"Info", DebugLevelSetting::Info},
                                                            {"verbose", DebugLevelSetting::Unknown}});
}

// Values the parsers do not know are stored as Unknown without failing the parse. The raw text
// stays beside the kind.
TEST(DefinitionKinds, TheReaderStoresTheKindBesideTheText) {
    XMLEffectDefinition d;
    // The document contains "wrap", "grey" and "colour", yet the embedded parse must report no
    // reason. ASSERT stops the test here, before any accessor reads a definition that failed to
    // parse.
    ASSERT_EQ(
        embeddedError(d, effectDocument("<inputs><source name=\"Source\" border_mode=\"mirror\" noinput=\"black\"/>"
                                        "<source name=\"Odd\" border_mode=\"wrap\" noinput=\"grey\"/></inputs>"
                                        "<resources><texture name=\"lut\" file=\"lut.exr\" sampler=\"nearest\" "
                                        "wrap=\"repeat\"/></resources>"
                                        "<parameters><parameter name=\"amount\" type=\"double\" res_dependent=\"xy\"/>"
                                        "<parameter name=\"odd\" type=\"colour\"/>"
                                        "<parameter name=\"shape\" type=\"curve\" default_shape=\"ease_out\"/>"
                                        "<parameter name=\"tint\" type=\"color\" default=\"1,0.5,0\"/></parameters>"
                                        "<device_buffers><buffer name=\"hist\" type=\"uint32\" count=\"256\"/>"
                                        "</device_buffers>"
                                        "<pipeline><process name=\"p\"><cuda file=\"k\" dispatch=\"count\" "
                                        "buffer=\"hist\"/><metal file=\"m\"/></process></pipeline>"
                                        "<identity_conditions><condition><parameter name=\"amount\" "
                                        "operator=\"lessEqual\" value=\"0\"/></condition></identity_conditions>")),
        "");
    // The size is asserted before indexing, so a short vector ends the test instead of reading out
    // of range.
    ASSERT_EQ(d.getInputs().size(), 2u);
    EXPECT_EQ(d.getInputs()[0].border, BorderMode::Mirror);
    EXPECT_EQ(d.getInputs()[0].noInput, NoInputMode::Black);
    // The second source's "wrap" and "grey" become Unknown kinds.
    EXPECT_EQ(d.getInputs()[1].border, BorderMode::Unknown);
    EXPECT_EQ(d.getInputs()[1].noInput, NoInputMode::Unknown);
    // The original attribute text is kept next to the Unknown kind.
    EXPECT_EQ(d.getInputs()[1].borderMode, "wrap");

    ASSERT_EQ(d.getBundledResources().size(), 1u);
    // From sampler="nearest" and wrap="repeat" on the texture.
    EXPECT_EQ(d.getBundledResources()[0].samplerKind, ResourceSampler::Nearest);
    EXPECT_EQ(d.getBundledResources()[0].wrapKind, ResourceWrap::Repeat);

    // The type and res_dependent attributes of "amount" give these two kinds.
    EXPECT_EQ(d.getParameter("amount").kind, ParamType::Double);
    EXPECT_EQ(d.getParameter("amount").resolution, ResolutionDependency::XY);
    EXPECT_EQ(d.getParameter("odd").kind, ParamType::Unknown);
    // The unrecognised type text is kept as written.
    EXPECT_EQ(d.getParameter("odd").type, "colour");
    // Taken from default_shape, not from type="curve".
    EXPECT_EQ(d.getParameter("shape").curveShape, CurveShape::EaseOut);
    // The three values in default="1,0.5,0" give three components. The first and third read back
    // as channels R and B.
    const auto& tint = d.getParameter("tint").components;
    ASSERT_EQ(tint.size(), 3u);
    EXPECT_EQ(tint[0].channel, ComponentChannel::R);
    EXPECT_EQ(tint[2].channel, ComponentChannel::B);

    ASSERT_EQ(d.getDeviceBuffers().size(), 1u);
    // Taken from type="uint32"; count="256" does not affect the element type.
    EXPECT_EQ(d.getDeviceBuffers()[0].elementType, DeviceBufferType::Uint32);

    ASSERT_EQ(d.getPipelines().size(), 1u);
    const auto& kernels = d.getPipelines()[0].kernels;
    // The kernels keep document order: the cuda element first, the metal element second.
    ASSERT_EQ(kernels.size(), 2u);
    EXPECT_EQ(kernels[0].platformKind, KernelPlatform::Cuda);
    EXPECT_EQ(kernels[0].dispatchMode, DispatchMode::Count);
    EXPECT_EQ(kernels[1].platformKind, KernelPlatform::Metal);
    // The metal element has no dispatch attribute and reads back Image.
    EXPECT_EQ(kernels[1].dispatchMode, DispatchMode::Image);

    ASSERT_EQ(d.getIdentityConditions().size(), 1u);
    // Taken from operator="lessEqual" inside the condition.
    EXPECT_EQ(d.getIdentityConditions()[0].opKind, IdentityOperator::LessEqual);
    // effectDocument adds no debug attribute, and the reader reports None, not the Unset that
    // parseDebugLevelSetting("") returns.
    EXPECT_EQ(d.getDebugLevelSetting(), DebugLevelSetting::None);
}

}  // namespace
