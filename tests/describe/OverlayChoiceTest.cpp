/*
 * Parameterised test of chooseOverlayInteract. Each case parses a definition snippet into an
 * XMLEffectDefinition and sets only the host's overlay support. It then checks both reported flags
 * and the chosen kind. XML overlays, a vec2 "center" parameter and an audio_reactive section each
 * lead to their own kind, and every case whose host lacks overlays expects None.
 */
#include <gtest/gtest.h>

#include <string>

#include "DefinitionFixtures.h"
#include "plugin/OverlayInteractChoice.h"

namespace {

struct ChoiceCase {
    const char* label;
    std::string sections;
    bool hostOverlays;
    bool hasXmlOverlays;
    bool hasCenterParam;
    OverlayInteractKind kind;
};

// A center of type double is not counted as a center parameter; its case expects None even with
// host overlays.
const std::string kCenterVec2 = "<parameters><parameter name=\"center\" type=\"vec2\"/></parameters>";
const std::string kCenterDouble = "<parameters><parameter name=\"center\" type=\"double\"/></parameters>";
// Also holds a vec2 center, yet its cases expect hasCenterParam false and the XmlOverlays kind.
// Declared overlays win over the center point.
const std::string kOverlays =
    "<parameters><parameter name=\"center\" type=\"vec2\"/><parameter name=\"pos\" type=\"vec2\"/></parameters>"
    "<overlays><point param=\"pos\"/></overlays>";
const std::string kAudio =
    "<parameters><parameter name=\"gain\" type=\"double\"/></parameters>"
    "<audio_reactive slots=\"2\"><target name=\"gain\"/></audio_reactive>";

class OverlayChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(OverlayChoiceTest, ChoosesByDefinitionAndHostSupport) {
    const ChoiceCase& c = GetParam();
    const XMLEffectDefinition def = parseDefinition(c.sections);
    HostCapabilities host;
    host.supportsOverlays = c.hostOverlays;
    const OverlayInteractChoice choice = chooseOverlayInteract(def, host);
    EXPECT_EQ(choice.hasXmlOverlays, c.hasXmlOverlays) << c.label;
    EXPECT_EQ(choice.hasCenterParam, c.hasCenterParam) << c.label;
    EXPECT_EQ(choice.kind, c.kind) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, OverlayChoiceTest,
    ::testing::Values(
        ChoiceCase{"xml overlays", kOverlays, true, true, false, OverlayInteractKind::XmlOverlays},
        ChoiceCase{"xml overlays, host without overlays", kOverlays, false, true, false, OverlayInteractKind::None},
        ChoiceCase{"vec2 center", kCenterVec2, true, false, true, OverlayInteractKind::CenterPoint},
        ChoiceCase{"vec2 center, host without overlays", kCenterVec2, false, false, true, OverlayInteractKind::None},
        ChoiceCase{"double center", kCenterDouble, true, false, false, OverlayInteractKind::None},
        ChoiceCase{"audio reactive", kAudio, true, false, false, OverlayInteractKind::AudioVisualizer},
        ChoiceCase{"audio reactive, host without overlays", kAudio, false, false, false, OverlayInteractKind::None},
        ChoiceCase{"nothing", "", true, false, false, OverlayInteractKind::None}));

}  // namespace
