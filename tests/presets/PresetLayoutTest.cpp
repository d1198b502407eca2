// The written file, byte for byte: declaration, element order, tab indent,
// number texts, type tags, skipped names and the additional entries.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <regex>
#include <string>

#include "PresetTestSupport.h"
#include "presets/PresetDocument.h"
#include "presets/PresetManager.h"

namespace {

// Shared start of every expected document: the declaration, the root and a meta block with the
// effect, version and created text that document() passes in, one tab per nesting level and a
// newline after each line.
const char* const HEAD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<preset>\n"
    "\t<meta>\n"
    "\t\t<effect>Preset Fixture</effect>\n"
    "\t\t<version>2.1</version>\n"
    "\t\t<created>2025-03-01T14:07:09</created>\n"
    "\t</meta>\n";

// Uses a fixed effect, version and created text so the output can be compared byte for byte;
// fixtureDefinition() supplies the declared names and types that set order and tags.
std::string document(const PresetValues& values) {
    return presetDocumentText("Preset Fixture", "2.1", "2025-03-01T14:07:09", values, fixtureDefinition());
}

// Wraps expected entry lines, each already indented by two tabs and ending in a newline, into the
// whole document; used only when at least one entry is written.
std::string withParams(const std::string& params) {
    return std::string(HEAD) + "\t<parameters>\n" + params + "\t</parameters>\n</preset>\n";
}

}  // namespace

// The expected text puts declared parameters in the definition's order, amount and gain through
// falloff, then the additional entries sorted by name, where '_' sorts before lowercase letters so
// "_flush_cache_counter" leads "audio_gain_1".
TEST(PresetLayout, EveryDeclaredTypeInDefinitionOrderThenAdditionalEntriesByName) {
    PresetValues values;
    // Inserted out of order on purpose: definition order and name order rule.
    values["lut"] = ParameterValue("/x/y.cube");
    values["caption"] = ParameterValue("a \"quoted\" <b> & c");
    values["fill"] = ParameterValue(0.1, 0.2, 0.3, 1.0);
    values["tint"] = ParameterValue(1.0, 0.5, 0.0);
    values["axis"] = ParameterValue(1.0, -2.5, 1e-7);
    values["offset"] = ParameterValue(0.1, 2.0);
    values["enabled"] = ParameterValue(true);
    values["pick"] = ParameterValue(1);
    values["count"] = ParameterValue(-7);
    values["gain"] = ParameterValue(1.0);
    values["amount"] = ParameterValue(0.25);
    values["falloff"] = ParameterValue(0.0);
    values["reset"] = ParameterValue(1);          // push button: never written
    values["preset_file"] = ParameterValue("x");  // never written
    values["z_toggle"] = ParameterValue(false);
    values["stem_model"] = ParameterValue("htdemucs");
    values["audio_gain_1"] = ParameterValue(0.0000001);
    values["_flush_cache_counter"] = ParameterValue(3);
    // Written with an exponent: 12345678901 becomes "1.23456789e+10", ten significant digits with
    // the trailing zero dropped.
    values["big"] = ParameterValue(12345678901.0);
    values["vecthing"] = ParameterValue(1.0, 2.0);  // no tag for a vector of its own
    // Each of these names is left out of the output whatever value it holds; none of them appears
    // in the expected text.
    for (const char* skipped :
         {"audio_file", "audio_status", "preset_list", "factory_preset_list", "preset_name", "save_preset",
          "load_preset", "delete_preset", "refresh_presets", "Blend", "show_overlays"}) {
        values[skipped] = ParameterValue(1);
    }

    // Vector components are narrowed to float before printing, so 0.1 becomes "0.1000000015" and
    // 1e-7 becomes "1.000000012e-07", while scalar 0.25 stays "0.25". In strings '"', '<' and '&'
    // are escaped but '>' is not; the curve and the tagless vector get empty values.
    EXPECT_EQ(document(values),
              withParams("\t\t<param name=\"amount\" type=\"float\" value=\"0.25\" />\n"
                         "\t\t<param name=\"gain\" type=\"float\" value=\"1\" />\n"
                         "\t\t<param name=\"count\" type=\"int\" value=\"-7\" />\n"
                         "\t\t<param name=\"pick\" type=\"choice\" value=\"1\" />\n"
                         "\t\t<param name=\"enabled\" type=\"bool\" value=\"true\" />\n"
                         "\t\t<param name=\"offset\" type=\"vec2\" value=\"0.1000000015,2\" />\n"
                         "\t\t<param name=\"axis\" type=\"vec3\" value=\"1,-2.5,1.000000012e-07\" />\n"
                         "\t\t<param name=\"tint\" type=\"vec3\" value=\"1,0.5,0\" />\n"
                         "\t\t<param name=\"fill\" type=\"vec4\" "
                         "value=\"0.1000000015,0.200000003,0.3000000119,1\" />\n"
                         "\t\t<param name=\"caption\" type=\"string\" "
                         "value=\"a &quot;quoted&quot; &lt;b> &amp; c\" />\n"
                         "\t\t<param name=\"lut\" type=\"filepath\" value=\"/x/y.cube\" />\n"
                         "\t\t<param name=\"falloff\" type=\"curve\" value=\"\" />\n"
                         "\t\t<param name=\"_flush_cache_counter\" type=\"int\" value=\"3\" />\n"
                         "\t\t<param name=\"audio_gain_1\" type=\"float\" value=\"1e-07\" />\n"
                         "\t\t<param name=\"big\" type=\"float\" value=\"1.23456789e+10\" />\n"
                         "\t\t<param name=\"stem_model\" type=\"string\" value=\"htdemucs\" />\n"
                         "\t\t<param name=\"vecthing\" value=\"\" />\n"
                         "\t\t<param name=\"z_toggle\" type=\"bool\" value=\"false\" />\n"));
}

TEST(PresetLayout, ValuesOfAnotherKindAreEncodedByTheDeclaredType) {
    // The declared type decides the text, whatever kind the value holds;
    // scalars are not narrowed, vector components are.
    PresetValues values;
    values["amount"] = ParameterValue(0.1);
    // A double under an int declaration: 2.9 is written as "2".
    values["count"] = ParameterValue(2.9);
    values["enabled"] = ParameterValue(0);
    // A scalar under a vec2 declaration gives the text "0,0", not 5.
    values["offset"] = ParameterValue(5.0);
    EXPECT_EQ(document(values), withParams("\t\t<param name=\"amount\" type=\"float\" value=\"0.1\" />\n"
                                           "\t\t<param name=\"count\" type=\"int\" value=\"2\" />\n"
                                           "\t\t<param name=\"enabled\" type=\"bool\" value=\"false\" />\n"
                                           "\t\t<param name=\"offset\" type=\"vec2\" value=\"0,0\" />\n"));
}

// An empty map still writes the parameters element, as the self-closing "<parameters />".
TEST(PresetLayout, NoValuesGiveAnEmptyParametersElement) {
    EXPECT_EQ(document({}), std::string(HEAD) + "\t<parameters />\n</preset>\n");
}

// Declared names map to tags: double and float both become "float", color becomes "vec3",
// color_rgba becomes "vec4", and the other listed names keep their own text.
TEST(PresetLayout, TypeTags) {
    const struct {
        const char* declared;
        const char* tag;
    } cases[] = {{"double", "float"}, {"float", "float"},   {"color", "vec3"},  {"color_rgba", "vec4"},
                 {"vec3", "vec3"},    {"choice", "choice"}, {"curve", "curve"}, {"filepath", "filepath"}};
    for (const auto& c : cases) EXPECT_EQ(PresetManager::getTypeString(c.declared), c.tag) << c.declared;
}

TEST(PresetLayout, SavePresetWritesTheDocumentWithTheSavingTimeAndMakesTheFolderChain) {
    // Fixes the creation mask so that the 0755 mode checked below does not depend on the
    // environment the test runs in.
    umask(022);
    TempDir dir;
    // None of the three folder levels exist yet, so savePreset has to create the whole chain.
    const std::string folder = dir.file(".config/corvanestudio/presets/Preset Fixture");
    const std::string path = folder + "/look.xml";
    PresetValues values;
    values["amount"] = ParameterValue(0.25);
    ASSERT_TRUE(PresetManager::savePreset(path, "Preset Fixture", "2.1", values, fixtureDefinition()));

    // The created stamp is the saving time, unknown beforehand, so it is read back and the file
    // must equal the text rendered with that stamp.
    std::string text = readText(path);
    std::smatch stamp;
    ASSERT_TRUE(
        std::regex_search(text, stamp, std::regex("<created>(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)</created>")));
    EXPECT_EQ(text, presetDocumentText("Preset Fixture", "2.1", stamp[1], values, fixtureDefinition()));

    for (const std::string& made : {dir.file(".config"), dir.file(".config/corvanestudio"), folder}) {
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0755u) << made;
    }
    // Only the preset itself is left in the folder: no temporary files.
    EXPECT_EQ(PresetManager::listDirectory(folder), std::vector<std::string>{"look.xml"});

    // Saving again replaces the file.
    values["amount"] = ParameterValue(0.75);
    // Saving to an existing path replaces the earlier contents; the new amount must then be found
    // in the file.
    ASSERT_TRUE(PresetManager::savePreset(path, "Preset Fixture", "2.1", values, fixtureDefinition()));
    EXPECT_NE(readText(path).find("value=\"0.75\""), std::string::npos);
}

TEST(PresetLayout, NumbersDoNotFollowTheProcessLocale) {
    // Skipped rather than failed where the machine lacks this locale, which uses a decimal comma.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    PresetValues values;
    values["amount"] = ParameterValue(0.25);
    values["offset"] = ParameterValue(0.5, 1.5);
    std::string text = document(values);
    // The C locale is restored before any check, so later tests never run under the comma locale.
    std::setlocale(LC_ALL, "C");
    // A locale-following printer would give "0,25" and "0,5,1,5" here, where the decimal comma
    // would clash with the component separator.
    EXPECT_NE(text.find("value=\"0.25\""), std::string::npos);
    EXPECT_NE(text.find("value=\"0.5,1.5\""), std::string::npos);
}
