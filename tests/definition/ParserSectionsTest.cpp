// What each section of a definition turns into: defaults, inference rules,
// the older pipeline forms, and the lookups over the result.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "DefinitionTestSupport.h"

namespace {

using Def = XMLEffectDefinition;

// Checks what each section of a definition becomes once parsed: defaults filled in for absent
// attributes, values inferred from one another, and invalid settings replaced and logged. It also
// covers the older pipeline forms only the file entry reads and the lookups over the result. Most
// tests use parseEmbedded, which wraps the body with effectDocument, parses it through the
// embedded entry and flags any error without stopping; the file-form tests use parseAsFile. Some
// tests read the log through a TestLog, and one switches the process locale to show numbers are
// read with a dot regardless.
Def parseEmbedded(const std::string& body) {
    Def definition;
    const std::string error = embeddedError(definition, effectDocument(body));
    EXPECT_EQ(error, "");
    return definition;
}

// With only an empty pipeline the defaults are: debug level none, context filter, frame varying,
// one effect execution and no multi-pipeline.
TEST(DefinitionSections, MetadataDefaultsAndContext) {
    Def plain = parseEmbedded("<pipeline/>");
    EXPECT_EQ(plain.getDebugLevel(), "none");
    EXPECT_EQ(plain.getContext(), "filter");
    EXPECT_FALSE(plain.isTransition());
    EXPECT_TRUE(plain.isFrameVarying());
    EXPECT_EQ(plain.getEffectExecutions(), "1");
    EXPECT_FALSE(plain.hasMultiPipeline());

    Def full;
    // The leading XML comment is passed over before the effect element is found.
    ASSERT_TRUE(full.parseFromEmbeddedXML(
        "<!-- leading comment --><effect name=\"N\" category=\"C\" version=\"0.3\" debug_level=\"debug\" "
        "frame_varying=\"false\"><description>About it</description><context>transition</context>"
        "<pipeline/></effect>"));
    EXPECT_EQ(full.getVersion(), "0.3");
    EXPECT_EQ(full.getDebugLevel(), "debug");
    EXPECT_FALSE(full.isFrameVarying());
    EXPECT_EQ(full.getDescription(), "About it");
    EXPECT_TRUE(full.isTransition());

    // generator is not kept: the context falls back to filter.
    EXPECT_EQ(parseEmbedded("<context>generator</context><pipeline/>").getContext(), "filter");
}

// optional and noinput infer each other when only one is given. optional="true" alone makes the
// mode white, and any noinput other than error makes the input optional. Given both, each stays as
// written, so noinput="error" with optional="true" is optional with the error mode. With neither,
// the input is required with the error mode.
TEST(DefinitionSections, InputOptionalAndNoInputInference) {
    struct Case {
        const char* attributes;
        const char* noInputMode;
        bool optional;
    };
    const Case cases[] = {
        {"", "error", false},
        {"optional=\"true\"", "white", true},
        {"optional=\"false\"", "error", false},
        {"noinput=\"black\"", "black", true},
        {"noinput=\"error\"", "error", false},
        {"noinput=\"error\" optional=\"true\"", "error", true},
        {"noinput=\"transparent\" optional=\"false\"", "transparent", false},
    };
    for (const Case& c : cases) {
        Def d = parseEmbedded(std::string("<inputs><source name=\"Src\" ") + c.attributes + "/></inputs><pipeline/>");
        ASSERT_EQ(d.getInputs().size(), 1u);
        const Def::InputDef& input = d.getInputs()[0];
        EXPECT_EQ(input.noInputMode, c.noInputMode) << c.attributes;
        EXPECT_EQ(input.optional, c.optional) << c.attributes;
    }

    // An empty label falls back to the source name, and the border mode defaults to clamp. is_mask
    // has three states: -1 when absent, 1 for true, 0 for false.
    Def d = parseEmbedded(
        "<inputs><source name=\"Src\" label=\"\"/><source name=\"Matte\" label=\"Key\" border_mode=\"mirror\" "
        "route=\"luminance\" is_mask=\"true\"/><source name=\"Aux\" is_mask=\"false\"/></inputs><pipeline/>");
    const auto& inputs = d.getInputs();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].label, "Src");
    EXPECT_EQ(inputs[0].borderMode, "clamp");
    EXPECT_EQ(inputs[0].isMask, -1);
    EXPECT_EQ(inputs[1].label, "Key");
    EXPECT_EQ(inputs[1].borderMode, "mirror");
    EXPECT_EQ(inputs[1].route, "luminance");
    EXPECT_EQ(inputs[1].isMask, 1);
    EXPECT_EQ(inputs[2].isMask, 0);
}

// Unset settings default to four channels, linear sampling and mirror wrap. Invalid ones (channels
// 7, sampler cubic, wrap border) are replaced by the same defaults and each is logged. Valid ones
// such as one channel, nearest and clamp are kept.
TEST(DefinitionSections, ResourcesReplaceInvalidSettingsWithDefaults) {
    TestLog log;
    Def d = parseEmbedded(
        "<resources><texture name=\"lut\" file=\"lut.exr\"/>"
        "<texture name=\"noise\" file=\"n.exr\" channels=\"7\" sampler=\"cubic\" wrap=\"border\"/>"
        "<texture name=\"mask\" file=\"m.exr\" channels=\"1\" sampler=\"nearest\" wrap=\"clamp\"/></resources>"
        "<pipeline/>");
    const auto& resources = d.getBundledResources();
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0].channels, 4);
    EXPECT_EQ(resources[0].sampler, "linear");
    EXPECT_EQ(resources[0].wrap, "mirror");
    EXPECT_EQ(resources[1].channels, 4);
    EXPECT_EQ(resources[1].sampler, "linear");
    EXPECT_EQ(resources[1].wrap, "mirror");
    EXPECT_EQ(resources[2].channels, 1);
    EXPECT_EQ(resources[2].sampler, "nearest");
    EXPECT_EQ(resources[2].wrap, "clamp");
    const std::string text = log.text();
    EXPECT_NE(text.find("[INFO] Resource 'noise': invalid sampler 'cubic', using 'linear'\n"), std::string::npos);
    EXPECT_NE(text.find("[INFO] Resource 'noise': invalid wrap 'border', using 'mirror'\n"), std::string::npos);
    EXPECT_NE(text.find("[INFO] Resource 'noise': invalid channels 7, using 4\n"), std::string::npos);
}

TEST(DefinitionSections, ParameterDefaultsPerType) {
    Def d = parseEmbedded(
        "<parameters>"
        "<parameter name=\"amount\" type=\"double\"/>"
        "<parameter name=\"size\" type=\"int\" label=\"Size\" hint=\"px\" default=\"3\" min=\"1\" max=\"9\" "
        "displayMax=\"5\" inc=\"1\" res_dependent=\"width\"/>"
        "<parameter name=\"on\" type=\"bool\" default=\"true\"/>"
        "<parameter name=\"text\" type=\"string\" default=\"hi\"/>"
        "<parameter name=\"file\" type=\"filepath\" default=\"/a\"/>"
        "<parameter name=\"must\" type=\"filepath\" mustexist=\"yes\"/>"
        "<parameter name=\"falloff\" type=\"curve\" curve_background=\"2\"/>"
        "<parameter name=\"mode\" type=\"choice\" default=\"1\"><option value=\"a\"/>"
        "<option value=\"b\" label=\"Bee\"/></parameter>"
        "<parameter name=\"go\" type=\"pushbutton\"/>"
        "<parameter name=\"pos\" type=\"vec2\"><component name=\"x\" default=\"0.25\"/>"
        "<component name=\"y\" min=\"-1\" max=\"2\" inc=\"0.5\"/></parameter>"
        "</parameters><pipeline/>");

    // A double with no attributes is labelled with its name and is not resolution dependent. It
    // defaults to 0 in the range 0..1, with the same display range, and steps by 0.1.
    const Def::ParameterDef& amount = d.getParameter("amount");
    EXPECT_EQ(amount.label, "amount");
    EXPECT_EQ(amount.resDependent, "none");
    EXPECT_EQ(amount.defaultValue, 0.0);
    EXPECT_EQ(amount.minValue, 0.0);
    EXPECT_EQ(amount.maxValue, 1.0);
    EXPECT_EQ(amount.displayMin, 0.0);
    EXPECT_EQ(amount.displayMax, 1.0);
    EXPECT_EQ(amount.increment, 0.1);

    const Def::ParameterDef& size = d.getParameter("size");
    EXPECT_EQ(size.label, "Size");
    EXPECT_EQ(size.hint, "px");
    EXPECT_EQ(size.defaultValue, 3.0);
    // displayMin follows min (1) since none is given, while displayMax takes its own value 5
    // inside the range 1..9.
    EXPECT_EQ(size.displayMin, 1.0);
    EXPECT_EQ(size.displayMax, 5.0);
    EXPECT_EQ(size.increment, 1.0);
    EXPECT_EQ(size.resDependent, "width");

    EXPECT_TRUE(d.getParameter("on").defaultBool);
    EXPECT_EQ(d.getParameter("text").defaultString, "hi");
    EXPECT_EQ(d.getParameter("file").defaultString, "/a");
    // A filepath need not exist unless mustexist is set, and "yes" counts as set.
    EXPECT_FALSE(d.getParameter("file").mustExist);
    EXPECT_TRUE(d.getParameter("must").mustExist);
    // A curve with no shape given starts linear, and curve_background is read as a number.
    EXPECT_EQ(d.getParameter("falloff").defaultShape, "linear");
    EXPECT_EQ(d.getParameter("falloff").curveBackground, 2);

    // An option without a label shows its value, and the choice default is kept as the number 1.
    const Def::ParameterDef& mode = d.getParameter("mode");
    EXPECT_EQ(mode.defaultValue, 1.0);
    ASSERT_EQ(mode.options.size(), 2u);
    EXPECT_EQ(mode.options[0].label, "a");
    EXPECT_EQ(mode.options[1].label, "Bee");
    EXPECT_EQ(mode.maxValue, 0.0);  // not a numeric type

    EXPECT_TRUE(d.getParameter("go").mustExist);

    // Each vec2 component has its own default, range and step. An unset maximum is 1, and the
    // unset step is 0.01, finer than a double parameter's 0.1.
    const auto& pos = d.getParameter("pos").components;
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_EQ(pos[0].defaultValue, 0.25);
    EXPECT_EQ(pos[0].maxValue, 1.0);
    EXPECT_EQ(pos[0].increment, 0.01);
    EXPECT_EQ(pos[1].minValue, -1.0);
    EXPECT_EQ(pos[1].maxValue, 2.0);
    EXPECT_EQ(pos[1].increment, 0.5);
}

// Without component elements, comma lists make the components. The number of defaults decides how
// many there are, capped by the type's names: "1,2,3" on a vec2 gives only x and y, and a color
// with two defaults has just r and g. A shorter list leaves the rest at their defaults: min "0.5"
// sets r only, and max "4,5" leaves z at 1. A single inc applies to all, and with no default there
// are no components.
TEST(DefinitionSections, CommaFormComponents) {
    struct Case {
        const char* type;
        const char* attributes;
        std::vector<const char*> names;
        std::vector<double> defaults, mins, maxs;
        double increment;
    };
    const Case cases[] = {
        {"color", "default=\"0.2,0.4\" min=\"0.5\"", {"r", "g"}, {0.2, 0.4}, {0.5, 0}, {1, 1}, 0.01},
        {"color_rgba",
         "default=\"1,0.5,0.25,0\"",
         {"r", "g", "b", "a"},
         {1, 0.5, 0.25, 0},
         {0, 0, 0, 0},
         {1, 1, 1, 1},
         0.01},
        {"vec3", "default=\"1, 2, 3\" max=\"4,5\" inc=\"0.5\"", {"x", "y", "z"}, {1, 2, 3}, {0, 0, 0}, {4, 5, 1}, 0.5},
        // More defaults than names: the names decide.
        {"vec2", "default=\"1,2,3\"", {"x", "y"}, {1, 2}, {0, 0}, {1, 1}, 0.01},
        {"color", "min=\"0\"", {}, {}, {}, {}, 0},
    };
    // Each case is a lone parameter p of the given type.
    for (const Case& c : cases) {
        Def d = parseEmbedded(std::string("<parameters><parameter name=\"p\" type=\"") + c.type + "\" " + c.attributes +
                              "/></parameters><pipeline/>");
        const auto& components = d.getParameter("p").components;
        ASSERT_EQ(components.size(), c.names.size()) << c.type << " " << c.attributes;
        for (size_t i = 0; i < components.size(); ++i) {
            EXPECT_EQ(components[i].name, c.names[i]);
            EXPECT_DOUBLE_EQ(components[i].defaultValue, c.defaults[i]) << c.attributes << " #" << i;
            EXPECT_DOUBLE_EQ(components[i].minValue, c.mins[i]) << c.attributes << " #" << i;
            EXPECT_DOUBLE_EQ(components[i].maxValue, c.maxs[i]) << c.attributes << " #" << i;
            EXPECT_DOUBLE_EQ(components[i].increment, c.increment);
        }
    }
}

// Generates a comma-decimal locale into a private folder when the system has
// none installed; returns its name or empty.
std::string localeFolder() { return "/tmp/ofxfw_locales_" + std::to_string(getpid()); }

// setlocale returns null for a missing locale and otherwise switches LC_NUMERIC at once, so the
// first installed candidate ends the search. Failing that, localedef builds de_DE into the private
// folder and LOCPATH points the C library at it. If localedef fails, the empty result makes the
// test skip.
std::string commaDecimalLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) return name;
    }
    const std::string folder = localeFolder();
    mkdir(folder.c_str(), 0700);
    const std::string command = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ? "de_DE.UTF-8" : "";
}

// With the decimal point confirmed as a comma, a parser that followed the process locale would
// misread "0.5". Every number path is used: a default, an increment, a comma-form colour, a
// condition value, an overlay position and an overlay colour list.
TEST(DefinitionSections, NumbersIgnoreTheProcessLocale) {
    const std::string locale = commaDecimalLocale();
    if (locale.empty()) GTEST_SKIP() << "no comma-decimal locale available";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");

    Def d = parseEmbedded(
        "<parameters><parameter name=\"a\" type=\"double\" default=\"0.5\" inc=\"0.25\"/>"
        "<parameter name=\"c\" type=\"color\" default=\"0.5,0.25,0.125\"/></parameters>"
        "<identity_conditions><condition><parameter name=\"a\" operator=\"lessThan\" value=\"0.75\"/>"
        "</condition></identity_conditions>"
        "<overlays><point param=\"a\" fixed_x=\"0.25\" color=\"0.5,0.5,0.5\"/></overlays><pipeline/>");
    // The locale is reset and the folder removed right after parsing, before any check, so later
    // tests run in the C locale whatever the checks find.
    std::setlocale(LC_NUMERIC, "C");
    std::error_code ignored;
    std::filesystem::remove_all(localeFolder(), ignored);

    EXPECT_EQ(d.getParameter("a").defaultValue, 0.5);
    EXPECT_EQ(d.getParameter("a").increment, 0.25);
    EXPECT_EQ(d.getParameter("c").components.at(2).defaultValue, 0.125);
    EXPECT_EQ(d.getIdentityConditions().at(0).value, 0.75);
    EXPECT_EQ(d.getOverlays().at(0).fixedX, 0.25f);
    EXPECT_EQ(d.getOverlays().at(0).color.r, 0.5f);
}

// A group keeps its tooltip, and open is true unless open="false" is given. A group may hold both
// columns and direct parameters, which are kept apart.
TEST(DefinitionSections, UiGroupsAndPages) {
    // The layout may name a parameter declared after it is used in the ui
    // section's document position: all parameters are read first.
    Def d = parseEmbedded(
        "<ui><parameter>b</parameter>"
        "<group name=\"G\" tooltip=\"tip\" open=\"false\"><column name=\"C1\"><parameter>a</parameter></column>"
        "<parameter>b</parameter></group><group name=\"H\"><parameter>a</parameter></group></ui>"
        "<parameters><parameter name=\"a\" type=\"double\"/><parameter name=\"b\" type=\"bool\"/></parameters>"
        "<pages><page name=\"One\"><top-level/><group>H</group></page><page name=\"Two\"><group>G</group></page>"
        "</pages><pipeline/>");
    ASSERT_EQ(d.getUITopLevelParams().size(), 1u);
    const auto& groups = d.getUIGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].tooltip, "tip");
    EXPECT_FALSE(groups[0].open);
    EXPECT_TRUE(groups[1].open);
    ASSERT_EQ(groups[0].columns.size(), 1u);
    EXPECT_EQ(groups[0].columns[0].parameters.at(0).name, "a");
    EXPECT_EQ(groups[0].parameters.at(0).name, "b");

    // Page items keep their order and kind: <top-level/> becomes a top-level item, and <group>
    // becomes a group item naming its group.
    const auto& pages = d.getUIPages();
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].items.size(), 2u);
    EXPECT_EQ(pages[0].items[0].kind, Def::UIPageItemDef::KIND_TOP_LEVEL);
    EXPECT_EQ(pages[0].items[1].kind, Def::UIPageItemDef::KIND_GROUP);
    EXPECT_EQ(pages[0].items[1].groupName, "H");
    EXPECT_EQ(pages[1].items.at(0).groupName, "G");
}

// The strobe parameter and source process are kept as written, and a device buffer count is kept
// as its text, here "param:gain". Audio targets that name an unknown parameter, or nothing, are
// dropped. A condition's operator is not checked, and its value defaults to 0. A second parameter
// element in the condition names nothing declared and has no operator, yet parsing passes.
TEST(DefinitionSections, BuffersAudioAndConditions) {
    Def d = parseEmbedded(
        "<parameters><parameter name=\"gain\" type=\"double\"/></parameters>"
        "<accumulation_buffers><buffer name=\"trail\" strobe_param=\"gain\" source_process=\"p1\"/>"
        "<buffer name=\"plain\"/></accumulation_buffers>"
        "<device_buffers><buffer name=\"hist\" type=\"uint32\" count=\"param:gain\"/></device_buffers>"
        "<audio_reactive slots=\"2\"><target name=\"gain\"/><target name=\"missing\"/><target/></audio_reactive>"
        "<identity_conditions><condition><parameter name=\"gain\" operator=\"anything\"/>"
        "<parameter name=\"ignored\"/></condition></identity_conditions><pipeline/>");
    ASSERT_EQ(d.getAccumulationBuffers().size(), 2u);
    EXPECT_EQ(d.getAccumulationBuffers()[0].strobeParam, "gain");
    EXPECT_EQ(d.getAccumulationBuffers()[0].sourceProcess, "p1");
    ASSERT_EQ(d.getDeviceBuffers().size(), 1u);
    EXPECT_EQ(d.getDeviceBuffers()[0].count, "param:gain");
    EXPECT_TRUE(d.hasAudioReactive());
    EXPECT_EQ(d.getAudioReactive().slots, 2);
    ASSERT_EQ(d.getAudioReactive().targets.size(), 1u);
    EXPECT_EQ(d.getAudioReactive().targets[0].name, "gain");
    ASSERT_EQ(d.getIdentityConditions().size(), 1u);
    EXPECT_EQ(d.getIdentityConditions()[0].op, "anything");
    EXPECT_EQ(d.getIdentityConditions()[0].value, 0.0);

    // A count of zero or below switches audio off: slots become 0, the targets are cleared and
    // hasAudioReactive is false.
    for (const char* slots : {"0", "-3"}) {
        Def none = parseEmbedded(std::string("<parameters><parameter name=\"gain\" type=\"double\"/></parameters>"
                                             "<audio_reactive slots=\"") +
                                 slots + "\"><target name=\"gain\"/></audio_reactive><pipeline/>");
        EXPECT_EQ(none.getAudioReactive().slots, 0) << slots;
        EXPECT_TRUE(none.getAudioReactive().targets.empty()) << slots;
        EXPECT_FALSE(none.hasAudioReactive()) << slots;
    }

    // A count that is no whole number turns audio off, one beyond the limit
    // is capped; both are logged as errors.
    TestLog log;
    struct Count {
        const char* slots;
        int expected;
        const char* logged;
    };
    const Count counts[] = {{"abc", 0, "slots 'abc' is not a whole number"},
                            {"3.5", 0, "slots '3.5' is not a whole number"},
                            {"2147483647", 64, "slots 2147483647 is above the maximum of 64"},
                            {"64", 64, nullptr}};
    // One log spans all counts, so each expected text is searched among every line so far. A
    // fraction such as 3.5 is refused rather than truncated, and 64 is accepted without a message.
    for (const Count& c : counts) {
        Def d = parseEmbedded(std::string("<parameters><parameter name=\"gain\" type=\"double\"/></parameters>"
                                          "<audio_reactive slots=\"") +
                              c.slots + "\"><target name=\"gain\"/></audio_reactive><pipeline/>");
        EXPECT_EQ(d.getAudioReactive().slots, c.expected) << c.slots;
        if (c.logged) EXPECT_TRUE(log.contains(c.logged)) << c.slots;
    }
}

// executions on <pipeline> is kept as text and logged, and process executions stays text too,
// while kernel executions is a number. A kernel's dispatch is image unless told otherwise, and
// children other than kernels (here <note/>) are passed over. A process with no name becomes
// "unnamed_process". hasPipeline and getKernels belong to the older forms and stay empty here.
TEST(DefinitionSections, PipelineProcessesAndKernels) {
    TestLog log;
    Def d = parseEmbedded(
        "<pipeline executions=\"param:passes\"><process name=\"blur\" executions=\"3\" initialization=\"zero\">"
        "<cuda file=\"Blur\" executions=\"2\"/><metal file=\"Blur\"/><note/></process>"
        "<process><cuda file=\"Scatter\" dispatch=\"count\" buffer=\"pts\"/></process></pipeline>");
    EXPECT_EQ(d.getEffectExecutions(), "param:passes");
    ASSERT_EQ(d.getPipelines().size(), 2u);
    const Def::PipelineDef& blur = d.getPipelines()[0];
    EXPECT_EQ(blur.name, "blur");
    EXPECT_EQ(blur.executions, "3");
    EXPECT_EQ(blur.initialization, "zero");
    ASSERT_EQ(blur.kernels.size(), 2u);
    EXPECT_EQ(blur.kernels[0].platform, "cuda");
    EXPECT_EQ(blur.kernels[0].executions, 2);
    EXPECT_EQ(blur.kernels[0].dispatch, "image");
    EXPECT_EQ(blur.kernels[1].platform, "metal");
    const Def::PipelineDef& scatter = d.getPipelines()[1];
    EXPECT_EQ(scatter.name, "unnamed_process");
    EXPECT_EQ(scatter.kernels.at(0).buffer, "pts");
    EXPECT_FALSE(d.hasPipeline());
    EXPECT_TRUE(d.getKernels().empty());

    const std::string text = log.text();
    EXPECT_NE(text.find("[INFO] Effect executions (from <pipeline>): param:passes\n"), std::string::npos);
    // The logs show the defaults too: Scatter runs once, and the unnamed process has one execution
    // and init none.
    EXPECT_NE(text.find("[DEBUG]     Kernel: Scatter (platform=cuda, executions=1, dispatch=count, buffer=pts)\n"),
              std::string::npos);
    EXPECT_NE(text.find("[INFO]   Process 'unnamed_process': 1 kernels, executions=1, init=none\n"), std::string::npos);
    EXPECT_NE(text.find("[INFO] Parsed 2 processes from <pipeline> section\n"), std::string::npos);
}

// A top-level point without param is dropped, and so is the spline, leaving the point and the
// ellipse. Nested overlays are kept without a param, as the vector shows. A point placed inside a
// point is not kept as its child. A named colour counts as specified, the point style defaults to
// crosshair, and the ellipse without a colour is unspecified.
TEST(DefinitionSections, OverlaysTypesRetentionAndChildren) {
    Def d = parseEmbedded(
        "<overlays coordinates=\"centered_aspect\">"
        "<point param=\"center\" color=\"red\" label=\"C\" visible_when=\"mode==1\">"
        "<vector direction=\"dir\" magnitude=\"len\" fixed_magnitude=\"0.3\"><radius param=\"r\"/></vector>"
        "<point param=\"not_nested\"/></point>"
        "<point style=\"dot\"/>"
        "<spline param=\"x\"/>"
        "<ellipse center=\"c\" angle=\"rot\" fixed_x=\"0.1\"/>"
        "</overlays><pipeline/>");
    EXPECT_EQ(d.getOverlayCoordSystem(), Def::COORD_CENTERED_ASPECT);
    ASSERT_TRUE(d.hasOverlays());
    const auto& overlays = d.getOverlays();
    ASSERT_EQ(overlays.size(), 2u);
    const Def::OverlayDef& point = overlays[0];
    EXPECT_EQ(point.type, Def::OverlayDef::TYPE_POINT);
    EXPECT_EQ(point.style, "crosshair");
    EXPECT_TRUE(point.color.specified);
    EXPECT_EQ(point.visibleWhen, "mode==1");
    ASSERT_EQ(point.children.size(), 1u);
    const Def::OverlayDef& vector = point.children[0];
    EXPECT_EQ(vector.type, Def::OverlayDef::TYPE_VECTOR);
    EXPECT_TRUE(vector.param.empty());  // nested overlays are kept regardless
    EXPECT_FLOAT_EQ(vector.fixedMagnitude, 0.3f);
    ASSERT_EQ(vector.children.size(), 1u);
    EXPECT_EQ(vector.children[0].type, Def::OverlayDef::TYPE_RADIUS);
    EXPECT_EQ(overlays[1].type, Def::OverlayDef::TYPE_ELLIPSE);
    EXPECT_FLOAT_EQ(overlays[1].fixedX, 0.1f);
    EXPECT_FLOAT_EQ(overlays[1].fixedMagnitude, 0.1f);
    EXPECT_FALSE(overlays[1].color.specified);

    struct Case {
        const char* coordinates;
        Def::OverlayCoordSystem expected;
    };
    // An unknown coordinates value such as polar falls back to uv.
    for (const Case& c :
         {Case{"uv", Def::COORD_UV}, Case{"centered", Def::COORD_CENTERED}, Case{"polar", Def::COORD_UV}}) {
        Def o = parseEmbedded(std::string("<overlays coordinates=\"") + c.coordinates + "\"/><pipeline/>");
        EXPECT_EQ(o.getOverlayCoordSystem(), c.expected) << c.coordinates;
    }
}

TEST(DefinitionFileForm, OlderPipelineForms) {
    {
        Def d;
        // When <pipelines> is present it supplies the processes and the effect executions, and the
        // <kernels> section is ignored.
        parseAsFile(d, effectDocument("<pipelines executions=\"2\"><process name=\"p\"><cuda file=\"K\"/></process>"
                                      "</pipelines><kernels><cuda file=\"Ignored\"/></kernels>"));
        EXPECT_EQ(d.getEffectExecutions(), "2");
        ASSERT_EQ(d.getPipelines().size(), 1u);
        EXPECT_TRUE(d.getKernels().empty());
    }
    {
        Def d;
        // The step form sets hasPipeline and leaves processes empty, and a <process> mixed among
        // steps is not read. A step's executions defaults to 1, and a step may have no kernels.
        parseAsFile(d, effectDocument("<pipeline><step name=\"s1\" executions=\"3\"><kernels><cuda file=\"A\"/>"
                                      "<opencl file=\"A.cl\"/></kernels></step><step name=\"s2\"/>"
                                      "<process name=\"not read\"/></pipeline>"));
        EXPECT_TRUE(d.hasPipeline());
        EXPECT_TRUE(d.getPipelines().empty());
        const auto& steps = d.getPipelineSteps();
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0].executions, 3);
        ASSERT_EQ(steps[0].kernels.size(), 2u);
        EXPECT_EQ(steps[0].kernels[1].platform, "opencl");
        EXPECT_EQ(steps[1].executions, 1);
        EXPECT_TRUE(steps[1].kernels.empty());
    }
    {
        TestLog log;
        Def d;
        // Passes add up each kernel's executions per platform: cuda gives 2 + 3 = 5 over two
        // kernels, metal 1 by default and opencl 0. Platform names match case-sensitively, so CUDA
        // finds nothing. A platform without kernels still logs its totals.
        parseAsFile(d, effectDocument("<kernels><cuda file=\"A\" executions=\"2\"/><cuda file=\"B\" executions=\"3\"/>"
                                      "<metal file=\"A\"/></kernels>"));
        EXPECT_FALSE(d.hasPipeline());
        EXPECT_EQ(d.getTotalKernels("cuda"), 2);
        EXPECT_EQ(d.getTotalPasses("cuda"), 5);
        EXPECT_EQ(d.getTotalPasses("metal"), 1);
        EXPECT_EQ(d.getTotalPasses("opencl"), 0);
        ASSERT_EQ(d.getKernelsForPlatform("cuda").size(), 2u);
        EXPECT_EQ(d.getKernelsForPlatform("cuda")[1].file, "B");
        EXPECT_TRUE(d.getKernelsForPlatform("CUDA").empty());
        EXPECT_NE(log.text().find("[DEBUG] Effect 'Test' on opencl: 0 total passes across 0 kernels\n"),
                  std::string::npos);
    }
    {
        // A bundle's form, read from a file, keeps its processes.
        Def d;
        parseAsFile(d, effectDocument("<pipeline executions=\"3\"><process name=\"p\"><cuda file=\"K\"/></process>"
                                      "</pipeline>"));
        // Read from a file, the process form leaves hasPipeline false, as the embedded entry does.
        EXPECT_FALSE(d.hasPipeline());
        EXPECT_EQ(d.getEffectExecutions(), "3");
        ASSERT_EQ(d.getPipelines().size(), 1u);
        EXPECT_EQ(d.getPipelines()[0].kernels[0].file, "K");
    }
    {
        // No pipeline at all is fine for the file entry.
        Def d;
        // With no pipeline section the effect executions stay empty, unlike the "1" an empty
        // <pipeline/> gives.
        parseAsFile(d, effectDocument(""));
        EXPECT_TRUE(d.getPipelines().empty());
        EXPECT_EQ(d.getEffectExecutions(), "");
        EXPECT_EQ(d.getTotalPasses("cuda"), 0);
    }
}

TEST(DefinitionFileForm, ConstructorFromPathRethrows) {
    // The path constructor lets the load failure through as std::runtime_error.
    EXPECT_THROW(Def("/nonexistent/definition.xml"), std::runtime_error);
}

TEST(DefinitionQueries, ParameterLookupAndConversions) {
    Def d = parseEmbedded(
        "<parameters><parameter name=\"x\" type=\"double\" default=\"1\"/>"
        "<parameter name=\"x\" type=\"int\" default=\"2\"/></parameters><pipeline/>");
    // Both parameters named x are kept in the list.
    EXPECT_EQ(d.getParameters().size(), 2u);
    EXPECT_EQ(d.getParameter("x").type, "int");  // the later definition wins the lookup
    // An unknown name throws std::out_of_range naming the missing parameter.
    try {
        d.getParameter("nope");
        FAIL() << "expected std::out_of_range";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Parameter not found: nope");
    }

    // The four modes map to 0..3, and any other text, empty included, maps to 2, white's code.
    const std::pair<const char*, int> noInput[] = {{"error", 0},       {"black", 1},   {"white", 2},
                                                   {"transparent", 3}, {"mystery", 2}, {"", 2}};
    for (const auto& [text, code] : noInput) EXPECT_EQ(Def::noInputModeToInt(text), code) << text;
    // Route names are case-sensitive, and anything unknown, empty included, gives -1.
    const std::pair<const char*, int> routes[] = {{"r", 0},   {"g", 1},    {"b", 2}, {"luminance", 3},
                                                  {"rgb", 4}, {"none", 5}, {"", -1}, {"R", -1}};
    for (const auto& [text, code] : routes) EXPECT_EQ(Def::routeModeToInt(text), code) << text;
}

}  // namespace
