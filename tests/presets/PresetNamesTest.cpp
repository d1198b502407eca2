// Preset names are names, never paths.

#include <gtest/gtest.h>

#include <string>

#include "PresetTestSupport.h"
#include "presets/PresetManager.h"

// A trailing ".xml" is stripped only in lowercase, and the 200-byte limit applies after stripping,
// so 200 'n's plus ".xml" is accepted while 201 'n's is refused. Surrounding spaces stay in an
// accepted name, but a name of nothing but spaces, or only spaces before ".xml", counts as empty;
// ".xml" alone is refused for its leading dot. The nul case is built with an explicit length so
// its zero byte is kept.
TEST(PresetNames, AcceptedAndRefusedNames) {
    const std::string longest(200, 'n');
    const struct {
        std::string entered;
        const char* name;     // nullptr: refused
        const char* message;  // part of the refusal
    } cases[] = {
        {"look", "look", ""},
        {"look.xml", "look", ""},
        {"look.XML", "look.XML", ""},
        {"frosted glass v2", "frosted glass v2", ""},
        {"glühen ✓", "glühen ✓", ""},
        {"a.b", "a.b", ""},
        {longest, longest.c_str(), ""},
        {longest + ".xml", longest.c_str(), ""},
        {"", nullptr, "No preset name specified - enter a name in 'Preset Name' field"},
        {"   ", nullptr, "No preset name specified - enter a name in 'Preset Name' field"},
        {" \xC2\xA0 ", nullptr, "No preset name specified - enter a name in 'Preset Name' field"},
        {"  .xml", nullptr, "No preset name specified - enter a name in 'Preset Name' field"},
        {" look ", " look ", ""},
        {"../look", nullptr, "must not contain '/' or '\\'"},
        {"sub/look", nullptr, "must not contain '/' or '\\'"},
        {"/etc/passwd", nullptr, "must not contain '/' or '\\'"},
        {"a\\b", nullptr, "must not contain '/' or '\\'"},
        {".hidden", nullptr, "must not start with '.'"},
        {".xml", nullptr, "must not start with '.'"},
        {"..", nullptr, "must not start with '.'"},
        {"a..b", nullptr, "must not contain '..'"},
        {"tab\there", nullptr, "control characters"},
        {"line\nbreak", nullptr, "control characters"},
        {std::string("nul\0x", 5), nullptr, "control characters"},
        {"del\x7f", nullptr, "control characters"},
        {longest + "n", nullptr, "too long (201 bytes, at most 200)"},
    };
    // Accepted cases must give the expected name and an empty message; refused ones are checked
    // only for the listed part of their message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        PresetNameCheck check = PresetManager::checkPresetName(c.entered);
        EXPECT_EQ(check.ok, c.name != nullptr);
        if (c.name != nullptr) {
            EXPECT_EQ(check.name, c.name);
            EXPECT_EQ(check.message, "");
        } else {
            EXPECT_NE(check.message.find(c.message), std::string::npos) << check.message;
        }
    }
}

// The name is checked, then joined to the folder: "look.xml" gives the name "look" and a path
// ending in "look.xml". A refused name or an empty folder gives ok false, an empty path and a
// message saying why.
TEST(PresetNames, LocationInTheUserFolderOrWhyThereIsNone) {
    PresetLocation look = PresetManager::presetLocation("/home/u/presets/FX", "look.xml");
    EXPECT_TRUE(look.ok);
    EXPECT_EQ(look.name, "look");
    EXPECT_EQ(look.path, "/home/u/presets/FX/look.xml");

    PresetLocation escape = PresetManager::presetLocation("/home/u/presets/FX", "../../x");
    EXPECT_FALSE(escape.ok);
    EXPECT_EQ(escape.path, "");
    EXPECT_NE(escape.message.find("'/'"), std::string::npos);

    // No home directory known: refused, never a path under "/" or /tmp.
    PresetLocation homeless = PresetManager::presetLocation("", "look");
    EXPECT_FALSE(homeless.ok);
    EXPECT_EQ(homeless.path, "");
    EXPECT_NE(homeless.message.find("HOME is unset"), std::string::npos);
}
