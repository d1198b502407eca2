// Every definition parameter type as a host parameter.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "OfxhostRunner.h"

namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// One describe run of the describe_types bundle is shared by every test in the suite. Its JSON and
// the log it leaves are heap statics, made in SetUpTestSuite and deleted in TearDownTestSuite.
class ParameterTypes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The host id matters: the last test expects no aux input routing parameter for this host,
        // unlike the separate DaVinciResolve run.
        described = new json(describeBundle("describe_types", {"--host", "org.example.viewer"}));
        // Read straight after the shared run, while the log is the one that run left.
        log = new std::string(readBundleLog("describe_types"));
    }
    static void TearDownTestSuite() {
        delete described;
        delete log;
    }
    // Looks only in the filter context. It returns the shared null JSON when the context or
    // parameter is missing, which the is_null() check on "quad" relies on.
    static const json& param(const std::string& name) {
        return findParam(describedContext(*described, "filter"), name);
    }

    static json* described;
    static std::string* log;
};

json* ParameterTypes::described = nullptr;
std::string* ParameterTypes::log = nullptr;

// Turns an array of numbers or a single number into a vector, so component defaults and scalar
// values compare the same way. Any other JSON gives an empty vector.
std::vector<double> numbers(const json& value) {
    std::vector<double> out;
    if (value.is_array()) {
        for (const auto& v : value) out.push_back(v.get<double>());
    } else if (value.is_number()) {
        out.push_back(value.get<double>());
    }
    return out;
}

TEST_F(ParameterTypes, EachTypeBecomesItsHostKind) {
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {
        {"amount", "Double"},      {"gain", "Double"},       {"count", "Integer"},   {"enabled", "Boolean"},
        {"pick", "Choice"},        {"tint", "RGB"},          {"offset", "Double2D"}, {"axis", "Double3D"},
        {"fill", "RGBA"},          {"label_text", "String"}, {"lut_file", "String"}, {"reset", "PushButton"},
        {"falloff", "Parametric"},
    };
    // The first loop checks the host kind each type becomes. The second checks that the short and
    // long labels both equal the label.
    for (const auto& c : cases) EXPECT_EQ(param(c.name).value("kind", ""), c.kind) << c.name;
    for (const auto& c : cases) {
        const json& p = param(c.name);
        EXPECT_EQ(p.value("label", ""), p.value("shortLabel", "?")) << c.name;
        EXPECT_EQ(p.value("label", ""), p.value("longLabel", "?")) << c.name;
    }
    EXPECT_EQ(param("amount").value("label", ""), "Amount");
    EXPECT_EQ(param("gain").value("label", ""), "gain");  // the name when no label is given
    // No host parameter for a type the framework does not know.
    EXPECT_TRUE(param("quad").is_null());
}

TEST_F(ParameterTypes, DoublesCarryRangesIncrementsDigitsAndResolutionHints) {
    const json& amount = param("amount");
    EXPECT_DOUBLE_EQ(amount.value("default", 0.0), 0.5);
    EXPECT_DOUBLE_EQ(amount.value("min", 0.0), -1.0);
    EXPECT_DOUBLE_EQ(amount.value("max", 0.0), 2.0);
    // Each fallback differs from the expected value (here -1.0 against 0.0), so an absent key
    // fails instead of passing by chance.
    EXPECT_DOUBLE_EQ(amount.value("displayMin", -1.0), 0.0);
    EXPECT_DOUBLE_EQ(amount.value("displayMax", 0.0), 1.0);
    EXPECT_DOUBLE_EQ(amount.value("increment", 0.0), 0.001);
    EXPECT_EQ(amount.value("digits", 0), 3);
    // The hint gets a suffix naming the dimension the value depends on. gain has no hint text, so
    // only the suffix remains, with its leading space.
    EXPECT_EQ(amount.value("hint", ""), "Size (dimension-dependent)");

    EXPECT_EQ(param("gain").value("digits", 0), 1);  // 0.25
    EXPECT_EQ(param("gain").value("hint", ""), " (width-dependent)");
    EXPECT_EQ(param("height_px").value("digits", 0), 1);  // 5, raised to one digit
    EXPECT_EQ(param("height_px").value("hint", ""), "Rows (height-dependent)");
    // A boolean's hint is never suffixed.
    EXPECT_EQ(param("enabled").value("hint", ""), "On or off");
    EXPECT_EQ(param("enabled").value("default", false), true);
}

TEST_F(ParameterTypes, IntegersTruncateTowardZeroWithinTheIntRange) {
    EXPECT_EQ(param("count").value("min", 99), 0);
    EXPECT_EQ(param("count").value("max", 99), 10);
    EXPECT_EQ(param("count").value("default", 99), 3);
    // The expected bounds and default are the int limits themselves, the values clamping gives for
    // numbers beyond the int range.
    EXPECT_EQ(param("huge").value("min", 0), INT_MIN);
    EXPECT_EQ(param("huge").value("max", 0), INT_MAX);
    EXPECT_EQ(param("huge").value("default", 0), INT_MAX);
}

TEST_F(ParameterTypes, ChoicesExposePositionsAndKeepTheDefaultWithinTheOptions) {
    EXPECT_EQ(param("pick")["options"], json::array({"Ten", "Twenty"}));
    // The default is a position among the options. overpick expects 1 with only two options: the
    // last valid position.
    EXPECT_EQ(param("pick").value("default", -1), 1);
    EXPECT_EQ(param("pick").value("hint", ""), "Pick one");
    EXPECT_EQ(param("overpick")["options"], json::array({"a", "b"}));
    EXPECT_EQ(param("overpick").value("default", -1), 1);
}

TEST_F(ParameterTypes, ColoursAndVectorsTakeTheirComponents) {
    EXPECT_EQ(numbers(param("tint")["default"]), (std::vector<double>{0.2, 0.4, 0.6}));
    EXPECT_EQ(numbers(param("oddtint")["default"]), (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(numbers(param("fill")["default"]), (std::vector<double>{0.0, 0.0, 0.0, 1.0}));

    const json& offset = param("offset");
    EXPECT_EQ(numbers(offset["default"]), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(numbers(offset["min"]), (std::vector<double>{-1.0, -2.0}));
    EXPECT_EQ(numbers(offset["max"]), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(numbers(offset["displayMax"]), (std::vector<double>{1.0, 2.0}));
    EXPECT_DOUBLE_EQ(offset.value("increment", 0.0), 0.05);
    // Two digits for a 0.05 step, in line with the digitsForIncrement cases where 0.01 gives 2 and
    // 0.1 gives 1.
    EXPECT_EQ(offset.value("digits", 0), 2);
    EXPECT_EQ(offset.value("doubleType", ""), "OfxParamDoubleTypePlain");

    const json& plain = param("plainvec");
    EXPECT_EQ(numbers(plain["default"]), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(numbers(plain["min"]), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(numbers(plain["max"]), (std::vector<double>{1.0, 1.0}));

    const json& axis = param("axis");
    EXPECT_EQ(numbers(axis["default"]), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(numbers(axis["min"]), (std::vector<double>{-5.0, -5.0, -5.0}));
    EXPECT_EQ(numbers(axis["max"]), (std::vector<double>{5.0, 5.0, 5.0}));
    EXPECT_EQ(axis.value("hint", ""), " (dimension-dependent)");
}

TEST_F(ParameterTypes, StringsFilePathsButtonsAndCurves) {
    EXPECT_EQ(param("label_text").value("default", ""), "hello");
    EXPECT_EQ(param("label_text").value("stringType", ""), "OfxParamStringIsSingleLine");
    EXPECT_EQ(param("lut_file").value("stringType", ""), "OfxParamStringIsFilePath");
    EXPECT_EQ(param("lut_file").value("default", ""), "/tmp/a.cube");
    // The file-must-exist property is compared as an integer in the raw properties: 1 for
    // lut_file, 0 for any_file.
    EXPECT_EQ(param("lut_file")["properties"].value("OfxParamPropStringFilePathExists", -1), 1);
    EXPECT_EQ(param("any_file")["properties"].value("OfxParamPropStringFilePathExists", -1), 0);
    EXPECT_EQ(param("reset").value("hint", ""), "Reset everything");

    const json& falloff = param("falloff");
    EXPECT_EQ(falloff.value("hint", ""), "Falloff");
    EXPECT_EQ(falloff["properties"].value("OfxParamPropParametricDimension", 0), 1);
    EXPECT_EQ(numbers(falloff["properties"]["OfxParamPropParametricRange"]), (std::vector<double>{0.0, 1.0}));
}

TEST_F(ParameterTypes, InputsFollowTheMaskRuleAndNoInputModes) {
    const json& ctx = describedContext(*described, "general");
    const struct {
        const char* name;
        bool optional;
        bool mask;
    } cases[] = {
        {"Source", false, false},
        {"front_plate", true, false},
        {"HoldoutMask", true, true},  // named like a mask
        {"matte_fg", false, false},   // stated not to be one
    };
    for (const auto& c : cases) {
        const json& clip = findClip(ctx, c.name);
        // Each fallback is the negation of the expected flag, so an absent key fails the check.
        EXPECT_EQ(clip.value("optional", !c.optional), c.optional) << c.name;
        EXPECT_EQ(clip.value("isMask", !c.mask), c.mask) << c.name;
    }
    // Routing is only for hosts that cap aux inputs.
    EXPECT_TRUE(findParam(ctx, "_aux_input2_feeds").is_null());
    // A second describe run as DaVinciResolve. The routing choice lists "None" and then the input
    // names other than Source, with underscores shown as spaces.
    const json resolve = describeBundle("describe_types", {"--host", "DaVinciResolve"});
    EXPECT_EQ(findParam(describedContext(resolve, "general"), "_aux_input2_feeds")["options"],
              json::array({"None", "front plate", "HoldoutMask", "matte fg"}));
}

TEST_F(ParameterTypes, UnsupportedTypesAreReportedAndSkipped) {
    // Checks only that both stages log successful completion even though the definition has a type
    // with no host parameter.
    EXPECT_TRUE(logContains(*log, "[INFO] XMLParameterManager::createParameters completed successfully"));
    EXPECT_TRUE(logContains(*log, "[INFO] GenericEffectFactory::describeInContext completed successfully"));
}

}  // namespace
