// The names bundlegen gives kernels: parameter slots by the packing rule,
// and the header text for inputs, parameters and device buffers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DefinitionTestSupport.h"
#include "tools/bundlegen/KernelNames.h"

namespace {

// Checks the names that bundlegen writes for kernels. parameterSlots gives each parameter a slot
// index within its kind. effectKernelHeader turns a definition into header text: index constants
// for inputs, sources and device buffers, plus accessor methods over the parameter block. Every
// test builds its definition with parsed(), which appends kPipeline after the given sections so
// the embedded entry sees a pipeline. Each test then inspects either the slot list or whole lines
// of the header through hasLine.
const std::string kPipeline = R"(<pipeline><process name="p"><cuda file="k.cu"/></process></pipeline>)";

// Parses through the embedded entry. A failure is reported with EXPECT, not ASSERT, so the test
// goes on with whatever the definition holds.
XMLEffectDefinition parsed(const std::string& body) {
    XMLEffectDefinition definition;
    const std::string error = embeddedError(definition, effectDocument(body + kPipeline));
    EXPECT_EQ(error, "");
    return definition;
}

::testing::AssertionResult hasLine(const std::string& text, const std::string& line) {
    // Appending "\n" anchors the match at a line end, so the expected text must finish its line.
    // Leading indentation is part of the expected text, which is why the accessor prefix carries
    // four spaces.
    if (text.find(line + "\n") != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no line\n  " << line << "\nin\n" << text;
}

// Each kind counts its own slots in declaration order, and kinds with no slot get -1 without using
// one. Traced: a, c and d are Float 0, 1 and 2, because the double c shares the float counter. b
// and the choice pick are Int 0 and 1. The string, curve and pushbutton parameters are None.
TEST(KernelNames, SlotsFollowThePackingRuleOfEachKind) {
    const XMLEffectDefinition definition = parsed(R"(<parameters>
        <parameter name="a" type="float" default="0"/>
        <parameter name="label" type="string" default="x"/>
        <parameter name="b" type="int" default="0"/>
        <parameter name="c" type="double" default="0"/>
        <parameter name="pick" type="choice" default="0"><option value="x"/></parameter>
        <parameter name="on" type="bool" default="true"/>
        <parameter name="pos" type="vec2" default="0,0"/>
        <parameter name="axis" type="vec3" default="0,0,0"/>
        <parameter name="tint" type="color" default="0,0,0"/>
        <parameter name="fill" type="color_rgba" default="0,0,0,0"/>
        <parameter name="shape" type="curve"/>
        <parameter name="go" type="pushbutton"/>
        <parameter name="d" type="float" default="0"/>
      </parameters>)");
    const struct {
        const char* name;
        ParameterSlotKind kind;
        int slot;
    } expected[] = {
        {"a", ParameterSlotKind::Float, 0},     {"label", ParameterSlotKind::None, -1},
        {"b", ParameterSlotKind::Int, 0},       {"c", ParameterSlotKind::Float, 1},
        {"pick", ParameterSlotKind::Int, 1},    {"on", ParameterSlotKind::Bool, 0},
        {"pos", ParameterSlotKind::Vec2, 0},    {"axis", ParameterSlotKind::Vec3, 0},
        {"tint", ParameterSlotKind::Color, 0},  {"fill", ParameterSlotKind::ColorRGBA, 0},
        {"shape", ParameterSlotKind::None, -1}, {"go", ParameterSlotKind::None, -1},
        {"d", ParameterSlotKind::Float, 2},
    };
    const std::vector<ParameterSlot> slots = parameterSlots(definition);
    // Unslotted parameters still get an entry, so the list is as long as the parameter list.
    ASSERT_EQ(slots.size(), std::size(expected));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].name, expected[i].name);
        EXPECT_EQ(slots[i].kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(slots[i].slot, expected[i].slot) << expected[i].name;
    }
}

// vec2 has 16 slots, so of 18 vec2 parameters p0 to p15 get slots 0 to 15, and p16 and p17 get -1
// and only a comment in the header.
TEST(KernelNames, ParametersPastAKindsSlotsAreNotNamed) {
    std::string body = "<parameters>";
    for (int i = 0; i < 18; ++i)
        body += "<parameter name=\"p" + std::to_string(i) + "\" type=\"vec2\" default=\"0,0\"/>";
    body += "</parameters>";
    const XMLEffectDefinition definition = parsed(body);
    const std::vector<ParameterSlot> slots = parameterSlots(definition);
    ASSERT_EQ(slots.size(), 18u);
    EXPECT_EQ(slots[15].slot, 15);
    EXPECT_EQ(slots[16].slot, -1);
    const std::string header = effectKernelHeader(&definition, "fx.xml");
    EXPECT_NE(header.find("float2 p15() const"), std::string::npos);
    // Searches for "p16()" rather than "p16", because the name still appears in the comment line
    // the header writes for it.
    EXPECT_EQ(header.find("p16()"), std::string::npos);
    EXPECT_TRUE(hasLine(header, "    // \"p16\": past the 16 vec2 slots, kernels do not see it"));
}

// Inputs and device buffers are numbered in declaration order, and each accessor reads its kind's
// array at its slot. The double gain reads floatParams[0] and returns float. The RGBA colour is
// built from four entries of colorRGBAParams[0]. The bool is stored as a number compared against
// zero.
TEST(KernelNames, HeaderNamesInputsParametersAndBuffers) {
    const XMLEffectDefinition definition = parsed(R"(
      <inputs><source name="Source"/><source name="Matte"/></inputs>
      <parameters>
        <parameter name="gain" type="double" default="1"/>
        <parameter name="fill" type="color_rgba" default="0,0,0,0"/>
        <parameter name="on" type="bool" default="true"/>
      </parameters>
      <device_buffers>
        <buffer name="hist" type="uint32" count="256"/>
        <buffer name="pts" type="float2" count="image"/>
      </device_buffers>)");
    const std::string header = effectKernelHeader(&definition, "fx.xml");
    EXPECT_TRUE(hasLine(header, "#include \"gpu/KernelPass.h\""));
    EXPECT_TRUE(hasLine(header, "constexpr int EFFECT_INPUT_COUNT = 2;"));
    EXPECT_TRUE(hasLine(header, "constexpr int INPUT_Source = 0;"));
    EXPECT_TRUE(hasLine(header, "constexpr int INPUT_Matte = 1;"));
    const std::string accessor = "    __host__ __device__ __forceinline__ ";
    EXPECT_TRUE(hasLine(header, accessor + "float gain() const { return block_.floatParams[0]; }"));
    EXPECT_TRUE(hasLine(header, accessor + "float4 fill() const { return make_float4(block_.colorRGBAParams[0][0], "
                                           "block_.colorRGBAParams[0][1], block_.colorRGBAParams[0][2], "
                                           "block_.colorRGBAParams[0][3]); }"));
    EXPECT_TRUE(hasLine(header, accessor + "bool on() const { return block_.boolParams[0] != 0; }"));
    EXPECT_TRUE(hasLine(header, "constexpr int BUFFER_hist = 0;"));
    EXPECT_TRUE(hasLine(header, "constexpr int BUFFER_pts = 1;"));
    EXPECT_TRUE(hasLine(header, accessor + "KernelBuffer<unsigned int> hist() const {"));
    // The float2 buffer is fetched by its index, 1, the same value as BUFFER_pts; the uint32
    // buffer above is exposed with unsigned int elements.
    EXPECT_TRUE(hasLine(header, "        return deviceBuffer<float2>(block_, 1);"));
}

// Every source after the inputs has a name, at the index the processor
// gives it: the effect output, one output per process, one history per
// accumulation buffer.
TEST(KernelNames, EverySourceHasAName) {
    struct Case {
        const char* sections;
        std::vector<std::string> lines;
    };
    // Traced for the first case: inputs take sources 0 and 1, EFFECT_OUTPUT follows at 2, process
    // outputs follow in order (3, 4), then one history per accumulation buffer (5, 6), for a count
    // of 7. In the second case "two words" and the repeated "mix" get a comment instead of a
    // constant but still hold their indices 1 and 3. A transition exposes only its two clips,
    // whatever it declares.
    const Case cases[] = {
        {R"(<inputs><source name="Source"/><source name="Matte"/></inputs>
            <accumulation_buffers><buffer name="trail"/><buffer name="echo"/></accumulation_buffers>
            <pipeline><process name="blur"/><process name="mix"/></pipeline>)",
         {"constexpr int EFFECT_OUTPUT = 2;  // the previous effect execution's result",
          "constexpr int OUTPUT_blur = 3;", "constexpr int OUTPUT_mix = 4;", "constexpr int HISTORY_trail = 5;",
          "constexpr int HISTORY_echo = 6;", "constexpr int EFFECT_SOURCE_COUNT = 7;"}},
        {R"(<pipeline><process name="two words"/><process name="mix"/><process name="mix"/></pipeline>)",
         {"constexpr int EFFECT_OUTPUT = 0;  // the previous effect execution's result",
          "// source 1 OUTPUT_\"two words\": no name here (not a C++ name, or a repeat)",
          "constexpr int OUTPUT_mix = 2;", "// source 3 OUTPUT_\"mix\": no name here (not a C++ name, or a repeat)",
          "constexpr int EFFECT_SOURCE_COUNT = 4;"}},
        {R"(<context>transition</context><inputs><source name="Source"/></inputs>
            <accumulation_buffers><buffer name="trail"/></accumulation_buffers>
            <pipeline><process name="wipe"/></pipeline>)",
         {"// A transition's kernels see its two clips only: SourceFrom (0), SourceTo (1).",
          "constexpr int EFFECT_SOURCE_COUNT = 2;"}},
    };
    for (const Case& c : cases) {
        const XMLEffectDefinition definition = parsed(c.sections);
        const std::string header = effectKernelHeader(&definition, "fx.xml");
        for (const std::string& line : c.lines) EXPECT_TRUE(hasLine(header, line)) << line << "\n" << header;
    }
    // More sources than the block holds: the ones past it get no name.
    std::string many = "<inputs>";
    // 15 inputs plus EFFECT_OUTPUT already fill 16 sources, so the output of "last" would be
    // source 16; it is named only in a comment, and the count stays 16.
    for (int i = 0; i < 15; ++i) many += "<source name=\"in" + std::to_string(i) + "\"/>";
    many += "</inputs><pipeline><process name=\"last\"/></pipeline>";
    const XMLEffectDefinition crowded = parsed(many);
    const std::string header = effectKernelHeader(&crowded, "fx.xml");
    EXPECT_TRUE(hasLine(header, "// OUTPUT_\"last\": past the 16 sources kernels see")) << header;
    EXPECT_TRUE(hasLine(header, "constexpr int EFFECT_SOURCE_COUNT = 16;"));
}

// Names that are not identifiers (a space, a leading digit), a keyword, or block_ (the member the
// accessors read) get only a comment. They still use their slot: class is float 0 and 2x is float
// 1, so ok reads floatParams[2]. Likewise the unnamed input keeps index 0, and Source is 1.
TEST(KernelNames, NamesThatAreNoCppNamesGetNoAccessor) {
    const XMLEffectDefinition definition = parsed(R"(
      <inputs><source name="Main Input"/><source name="Source"/></inputs>
      <parameters>
        <parameter name="class" type="float" default="0"/>
        <parameter name="2x" type="float" default="0"/>
        <parameter name="block_" type="int" default="0"/>
        <parameter name="ok" type="float" default="0"/>
      </parameters>)");
    const std::string header = effectKernelHeader(&definition, "fx.xml");
    EXPECT_TRUE(hasLine(header, "// input 0 \"Main Input\": no name here (not a C++ name, or a repeat)"));
    EXPECT_TRUE(hasLine(header, "constexpr int INPUT_Source = 1;"));
    EXPECT_TRUE(hasLine(header, "    // \"class\" (float 0): no accessor (not a C++ name, or a repeat)"));
    EXPECT_TRUE(hasLine(header, "    // \"2x\" (float 1): no accessor (not a C++ name, or a repeat)"));
    EXPECT_TRUE(hasLine(header, "    // \"block_\" (int 0): no accessor (not a C++ name, or a repeat)"));
    EXPECT_NE(header.find("float ok() const { return block_.floatParams[2]; }"), std::string::npos);
}

// Given null, the header says so in a comment and still emits an input count of 0 and both
// structs.
TEST(KernelNames, UnreadableDefinitionNamesNothingButCompiles) {
    const std::string header = effectKernelHeader(nullptr, "bad.xml");
    EXPECT_TRUE(hasLine(header, "// The definition could not be read: nothing is named."));
    EXPECT_TRUE(hasLine(header, "constexpr int EFFECT_INPUT_COUNT = 0;"));
    EXPECT_TRUE(hasLine(header, "struct EffectParams {"));
    EXPECT_TRUE(hasLine(header, "struct EffectBuffers {"));
}

}  // namespace
