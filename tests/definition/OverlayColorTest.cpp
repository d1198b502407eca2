// Overlay colour texts.

#include <gtest/gtest.h>

#include "DefinitionTestSupport.h"

namespace {

// Checks every text form parseOverlayColor accepts. An empty text gives white marked unspecified.
// In the short hex form each digit is repeated, so "#F80" has green 0x88/255. Colour names are
// read in any letter case. In comma lists a missing or unreadable component stays 1, and values
// are not clamped. Any other text, every malformed hex text included, gives specified white and
// logs one info line.
TEST(OverlayColorText, AllForms) {
    struct Case {
        const char* text;
        float r, g, b;
        bool specified;
        bool unknownLine;  // logs "Unknown overlay color '...', using white"
    };
    const Case cases[] = {
        {"", 1, 1, 1, false, false},
        {"#F80", 1, 0x88 / 255.0f, 0, true, false},
        {"#ff8000", 1, 128 / 255.0f, 0, true, false},
        {"#000000", 0, 0, 0, true, false},
        {"Orange", 1, 0.5f, 0, true, false},
        {"GREY", 0.5f, 0.5f, 0.5f, true, false},
        {"purple", 0.5f, 0, 0.5f, true, false},
        {"0.2,0.3", 0.2f, 0.3f, 1, true, false},
        {"0.1, x ,0.4", 0.1f, 1, 0.4f, true, false},
        {",,", 1, 1, 1, true, false},
        {"2,-1,0.5,9", 2, -1, 0.5f, true, false},  // no clamping
        {"chartreuse", 1, 1, 1, true, true},
        // Malformed hexadecimal texts of any length: white, never a failure.
        {"#12345", 1, 1, 1, true, true},
        {"#", 1, 1, 1, true, true},
        {"#GG0000", 1, 1, 1, true, true},
        {"#xyz", 1, 1, 1, true, true},
        {"#12345678", 1, 1, 1, true, true},
    };
    // One log collects every case, so each search also sees earlier output; the case texts all
    // differ.
    TestLog log;
    for (const Case& c : cases) {
        const XMLEffectDefinition::OverlayColorDef color = XMLEffectDefinition::parseOverlayColor(c.text);
        EXPECT_NEAR(color.r, c.r, 1e-6) << c.text;
        EXPECT_NEAR(color.g, c.g, 1e-6) << c.text;
        EXPECT_NEAR(color.b, c.b, 1e-6) << c.text;
        EXPECT_EQ(color.specified, c.specified) << c.text;
        const std::string line = std::string("[INFO] Unknown overlay color '") + c.text + "', using white\n";
        EXPECT_EQ(log.text().find(line) != std::string::npos, c.unknownLine) << c.text;
    }
}

}  // namespace
