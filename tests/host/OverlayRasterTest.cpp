// Painting recorded draw-suite calls over an image (render --overlay).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/OverlayRaster.h"

using nlohmann::json;
using ofxhost::ImageBuffer;

namespace {

// Builds one draw call. The default colour is opaque red and the tests read only the red channel,
// so red 1 marks a painted pixel.
json shape(const std::string& primitive, json points, json rgba = {1, 0, 0, 1}, double width = 1) {
    return {{"call", "draw"}, {"primitive", primitive}, {"points", points}, {"rgba", rgba}, {"lineWidth", width}};
}

float red(const ImageBuffer& img, int x, int y) { return img.at(x, y).r; }

}  // namespace

// Each case draws one call on a fresh 32x32 image whose red starts at 0. Listed pixels must be
// exactly 1 or exactly 0, with no partial coverage.
TEST(OverlayRaster, PrimitivesPaintWhereTheirPointsSay) {
    struct Case {
        const char* what;
        json call;
        std::vector<std::pair<int, int>> painted, clear;
    };
    const std::vector<Case> cases = {
        {"lines pair up points",
         shape("lines", {{2, 5.5}, {12, 5.5}, {5.5, 20}, {5.5, 30}}),
         {{2, 5}, {11, 5}, {5, 25}},
         {{5, 15}, {13, 5}}},
        {"a line loop closes",
         shape("lineLoop", {{2.5, 2.5}, {20.5, 2.5}, {20.5, 20.5}}),
         {{10, 2}, {20, 10}, {11, 11}},
         {{15, 5}}},
        {"a strip stays open",
         shape("lineStrip", {{2.5, 2.5}, {20.5, 2.5}, {20.5, 20.5}}),
         {{10, 2}, {20, 10}},
         {{11, 11}}},
        {"rectangles are filled",
         shape("rectangle", {{10, 10}, {20, 16}}),
         {{10, 10}, {19, 15}, {15, 12}},
         {{20, 10}, {15, 16}, {9, 12}}},
        {"polygons are filled",
         shape("polygon", {{4, 4}, {28, 4}, {16, 28}}),
         {{16, 10}, {16, 20}},
         {{5, 20}, {27, 20}}},
        {"ellipses are outlines", shape("ellipse", {{6, 6}, {26, 26}}), {{26, 16}, {16, 6}, {6, 16}}, {{16, 16}}},
        {"wider lines cover more",
         shape("lines", {{0, 16.5}, {31, 16.5}}, {1, 0, 0, 1}, 5),
         {{10, 14}, {10, 18}},
         {{10, 12}, {10, 20}}},
        {"text is drawn in glyphs, centred and hanging from its point",
         json{{"call", "drawText"}, {"text", "ab"}, {"position", {16, 20}}, {"alignment", 7}, {"rgba", {1, 0, 0, 1}}},
         // "A" in x 10..14, "B" in 16..20; glyph rows from y 18 (top) down to 12
         {{12, 18}, {10, 15}, {16, 18}, {10, 12}, {14, 12}},
         {{10, 18}, {15, 15}, {12, 12}, {10, 21}}},
    };
    // Lines take point pairs, so (5,15), between the two segments, stays clear. A loop adds the
    // segment from (20.5,20.5) back to (2.5,2.5), painting (11,11), which a strip leaves clear.
    // Rectangle corner (20,16) is excluded, so columns 10 to 19 and rows 10 to 15 are filled.
    for (const Case& c : cases) {
        ImageBuffer img(32, 32);
        // A single well-formed call is expected to return 1.
        EXPECT_EQ(ofxhost::rasteriseDrawCalls(json::array({c.call}), 1.0, img), 1) << c.what;
        for (const auto& [x, y] : c.painted) EXPECT_EQ(red(img, x, y), 1.0f) << c.what << " at " << x << "," << y;
        for (const auto& [x, y] : c.clear) EXPECT_EQ(red(img, x, y), 0.0f) << c.what << " at " << x << "," << y;
    }
}

TEST(OverlayRaster, ScaleMapsCanonicalUnitsAndAlphaBlends) {
    ImageBuffer img(16, 16);
    img.set(4, 4, {0, 0, 1, 1});
    ofxhost::rasteriseDrawCalls(json::array({shape("rectangle", {{4, 4}, {12, 12}}, {1, 0, 0, 0.5})}), 0.5, img);
    const ofxhost::Pixel p = img.at(4, 4);
    EXPECT_FLOAT_EQ(p.r, 0.5f);
    EXPECT_FLOAT_EQ(p.b, 0.5f);
    EXPECT_FLOAT_EQ(p.a, 1.0f);
    // At (2,2) the same red blends over the empty start, so red is again 0.5.
    EXPECT_EQ(img.at(2, 2).r, 0.5f);
    EXPECT_EQ(img.at(6, 6).r, 0.0f);  // (12, 12) canonical is pixel 6: excluded
}

// Of the six calls, three are expected to count. Red at (3,4) shows that the line spanning ±1e12
// at y 4.5 was cut to row 4 and drawn, not dropped.
TEST(OverlayRaster, MalformedAndHugeCallsAreSkippedOrCut) {
    ImageBuffer img(8, 8);
    const json calls = json::array({
        {{"call", "setColour"}, {"rgba", {1, 1, 1, 1}}},
        shape("lines", {{0, 0}}),                                                  // half a segment: nothing
        shape("lines", {{"x", 1}}),                                                // not a point
        shape("ellipse", {{-1e300, -1e300}, {1e300, 1e300}}),                      // far beyond the image
        shape("lines", {{-1e12, 4.5}, {1e12, 4.5}}),                               // cut to the image
        {{"call", "draw"}, {"primitive", "lines"}, {"points", {{0, 0}, {1, 1}}}},  // no colour
    });
    EXPECT_EQ(ofxhost::rasteriseDrawCalls(calls, 1.0, img), 3);
    EXPECT_EQ(red(img, 3, 4), 1.0f);
}

// Coordinates far beyond any image (but finite) paint exactly what lies in
// the image: the conversion to pixels never sees a number an int cannot hold.
TEST(OverlayRaster, CoordinatesBeyondTheIntRangePaintWhatFallsInTheImage) {
    // Shapes wholly outside must leave all 64 pixels at red 0, and shapes covering the image must
    // set all of them to 1. Text placed billions of pixels away must paint nothing.
    struct Case {
        const char* what;
        json call;
        float red;  // at every pixel
    };
    const Case cases[] = {
        {"a rectangle right of the image", shape("rectangle", {{1e10, 0}, {2e10, 8}}), 0.0f},
        {"a rectangle left of the image", shape("rectangle", {{-2e10, 0}, {-1e10, 8}}), 0.0f},
        {"a rectangle over the whole image", shape("rectangle", {{-1e300, -1e300}, {1e300, 1e300}}), 1.0f},
        {"a polygon over the whole image",
         shape("polygon", {{-1e12, -1e12}, {1e12, -1e12}, {1e12, 1e12}, {-1e12, 1e12}}), 1.0f},
        {"a polygon below the image", shape("polygon", {{0, 1e10}, {8, 1e10}, {8, 2e10}}), 0.0f},
        {"text far to the right",
         json{{"call", "drawText"}, {"text", "abc"}, {"position", {3e9, 4}}, {"rgba", {1, 0, 0, 1}}}, 0.0f},
        {"text far to the left",
         json{{"call", "drawText"}, {"text", "abc"}, {"position", {-3e9, 4}}, {"rgba", {1, 0, 0, 1}}}, 0.0f},
    };
    for (const Case& c : cases) {
        ImageBuffer img(8, 8);
        ofxhost::rasteriseDrawCalls(json::array({c.call}), 1.0, img);
        int wrong = 0;
        // Mismatches are counted rather than asserted per pixel, so each case yields one message
        // naming it.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) wrong += red(img, x, y) != c.red;
        EXPECT_EQ(wrong, 0) << c.what;
    }
}
