// ofxhost compare: per-channel differences, the verdict against the
// tolerance, the difference picture and the exit codes a test script reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HostTestUtil.h"
#include "host/ImageCompare.h"
#include "host/ImageIO.h"

using hosttest::runHost;
using ofxhost::ImageBuffer;
using ofxhost::Pixel;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 6x4 grey image, one pixel changed.
ImageBuffer greyWith(int x, int y, const Pixel& p) {
    // Every pixel starts mid grey and opaque, so the one set pixel is the only place two such
    // images can differ. greyWith(0, 0, grey) gives a plain grey reference.
    ImageBuffer img = ofxhost::makeSolid(6, 4, Pixel{0.5f, 0.5f, 0.5f, 1});
    img.set(x, y, p);
    return img;
}

// Files go into the shared scratch folder under the given name, so a later save with the same name
// overwrites it. A failed write is only a non-fatal expectation: the path is still returned, and
// the test goes on to fail at the host.
std::string save(const std::string& name, const ImageBuffer& img) {
    const std::string path = hosttest::scratchDir() + "/" + name;
    std::string error;
    EXPECT_TRUE(ofxhost::writeImage(path, img, error, ofxhost::PngMode::Raw)) << error;
    return path;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Ordinary pairs give the absolute difference in either order (0.75 and 0.5 give 0.25, -1 and 1
// give 2). Two NaNs, or two equal infinities, count as no difference. NaN against a number, or an
// infinity against any other value (even 1e30f), counts as HUGE_VAL. EXPECT_EQ can compare exactly
// because every expected value is exact in binary.
TEST(ImageCompare, ValueDifferenceTreatsNaNAndInfinityAsValues) {
    struct Case {
        float a, b;
        double expected;
    } cases[] = {
        {0.5f, 0.75f, 0.25}, {0.75f, 0.5f, 0.25},     {-1, 1, 2},
        {kNaN, kNaN, 0},     {kNaN, 0, HUGE_VAL},     {0, kNaN, HUGE_VAL},
        {kInf, kInf, 0},     {-kInf, kInf, HUGE_VAL}, {kInf, 1e30f, HUGE_VAL},
    };
    // The streamed pair names the failing case, since the loop reports no index.
    for (const Case& c : cases) EXPECT_EQ(ofxhost::valueDifference(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(ImageCompare, FindsEachChannelsLargestDifferenceAndItsFirstPlace) {
    ImageBuffer a = ofxhost::makeSolid(6, 4, Pixel{0.5f, 0.5f, 0.5f, 1});
    ImageBuffer b = a;
    b.set(1, 1, Pixel{0.5f, 0.6f, 0.5f, 1});
    b.set(4, 2, Pixel{0.5f, 0.75f, 0.5f, 0.5f});
    b.set(5, 3, Pixel{0.5f, 0.75f, 0.5f, 1});  // equal to the largest, later: not reported
    // b changes G by 0.1 at (1,1), G by 0.25 and A by 0.5 at (4,2), and G by 0.25 again at (5,3).
    const ofxhost::ImageDifference d = ofxhost::compareImages(a, b);
    EXPECT_EQ(d.worstChannel(), 3);  // A: 0.5 beats G: 0.25
    EXPECT_EQ(d.channels[0].largest, 0);
    // Green's 0.25 is reported at (4,2). The equal difference at (5,3) does not replace it, so a
    // tie keeps the earlier place.
    EXPECT_NEAR(d.channels[1].largest, 0.25, 1e-7);
    EXPECT_EQ(d.channels[1].x, 4);
    EXPECT_EQ(d.channels[1].y, 2);
    EXPECT_EQ(d.channels[3].largest, 0.5);
}

// Exit 0 means same and 1 means different. The tolerance is inclusive: 0.25 is within 0.25 but
// beyond 0.2499. With no --tolerance, the verdict reports a tolerance of 0.
TEST(HostCompare, VerdictAndExitCodeFollowTheTolerance) {
    // Setting (0,0) to grey changes nothing, so a is plain grey. b differs from it only in G at
    // (3,1), by 0.25.
    const std::string a = save("a.exr", greyWith(0, 0, Pixel{0.5f, 0.5f, 0.5f, 1}));
    const std::string b = save("b.exr", greyWith(3, 1, Pixel{0.5f, 0.75f, 0.5f, 1}));
    struct Case {
        std::string other, tolerance;
        int code;
        std::string verdict;
    } cases[] = {
        {a, "", 0, "same: largest difference 0 within the tolerance 0\n"},
        {b, "", 1, "different: largest difference 0.25 (G at 3,1) beyond the tolerance 0\n"},
        {b, "0.25", 0, "same: largest difference 0.25 (G at 3,1) within the tolerance 0.25\n"},
        {b, "0.2499", 1, "different: largest difference 0.25 (G at 3,1) beyond the tolerance 0.2499\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"compare", a, c.other};
        // The option is added only when a tolerance is given, which tests the default.
        if (!c.tolerance.empty()) args.insert(args.end(), {"--tolerance", c.tolerance});
        const auto r = runHost(args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_TRUE(has(r.out, c.verdict)) << r.out;
        // Red never changes in any image, so every run lists R with largest 0.
        EXPECT_TRUE(has(r.out, "R largest 0\n")) << r.out;
        if (c.other == b) {
            // The channel line gives the place, then A's value before B's.
            EXPECT_TRUE(has(r.out, "G largest 0.25 at 3,1: 0.5 vs 0.75\n")) << r.out;
        }
    }
}

// Red at (2,2) is NaN in both nan files, so they compare equal under the default tolerance.
// Against 0.5 the difference is infinite and stays beyond even a tolerance of 1000; it is printed
// as "inf".
TEST(HostCompare, NaNMatchesOnlyNaN) {
    const std::string nan = save("nan.exr", greyWith(2, 2, Pixel{kNaN, 0.5f, 0.5f, 1}));
    const std::string nanToo = save("nan2.exr", greyWith(2, 2, Pixel{kNaN, 0.5f, 0.5f, 1}));
    const std::string plain = save("plain.exr", greyWith(2, 2, Pixel{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(runHost({"compare", nan, nanToo}).code, 0);
    const auto r = runHost({"compare", nan, plain, "--tolerance", "1000"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(has(r.out, "different: largest difference inf (R at 2,2)")) << r.out;
}

// A size mismatch decides the verdict whatever the tolerance. The output is exactly that one line,
// with no per-channel lines.
TEST(HostCompare, DifferentSizesDiffer) {
    const std::string a = save("small.exr", ofxhost::makeSolid(6, 4, Pixel{}));
    const std::string b = save("large.exr", ofxhost::makeSolid(7, 4, Pixel{}));
    const auto r = runHost({"compare", a, b, "--tolerance", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "different: A is 6x4, B is 7x4\n");
}

// Bad usage or unreadable input exits 2, with stderr prefixed "ofxhost compare: ". The cases cover
// one image, three images, a missing file, text saved as .exr, negative, NaN and non-numeric
// tolerances, a .jpg difference picture, and --frames, which compare refuses.
TEST(HostCompare, BadInputExitsWithTwo) {
    const std::string a = save("ok.exr", ofxhost::makeSolid(2, 2, Pixel{}));
    const std::string text = hosttest::scratchDir() + "/text.exr";
    hosttest::writeFile(text, "not an image");
    const std::vector<std::vector<std::string>> cases = {
        {"compare", a},
        {"compare", a, a, a},
        {"compare", a, hosttest::scratchDir() + "/missing.exr"},
        {"compare", a, text},
        {"compare", a, a, "--tolerance", "-1"},
        {"compare", a, a, "--tolerance", "nan"},
        {"compare", a, a, "--tolerance", "x"},
        {"compare", a, a, "--diff", hosttest::scratchDir() + "/d.jpg"},
        {"compare", a, a, "--frames", "1:2"},
    };
    for (const auto& args : cases) {
        const auto r = runHost(args);
        // args.back() names the failing case in the message.
        EXPECT_EQ(r.code, 2) << args.back() << ": " << r.out;
        EXPECT_TRUE(has(r.err, "ofxhost compare: ")) << r.err;
    }
}

TEST(HostCompare, DifferencePictureShowsWhereImagesDiffer) {
    ImageBuffer changed = greyWith(3, 1, Pixel{0.5f, 0.75f, 0.5f, 1});
    // 1 against 0.875 differs by 0.125 in alpha alone, half of green's 0.25.
    changed.set(1, 2, Pixel{0.5f, 0.5f, 0.5f, 0.875f});  // alpha alone, half the largest difference
    const std::string a = save("grey.exr", greyWith(0, 0, Pixel{0.5f, 0.5f, 0.5f, 1}));
    const std::string b = save("changed.exr", changed);
    const std::string png = hosttest::scratchDir() + "/diff.png";
    const std::string exr = hosttest::scratchDir() + "/diff.exr";
    ASSERT_EQ(runHost({"compare", a, b, "--diff", png}).code, 1);
    // The run passes under tolerance 1 and exits 0, yet its difference picture is read below.
    ASSERT_EQ(runHost({"compare", a, b, "--diff", exr, "--tolerance", "1"}).code, 0);

    ImageBuffer picture, absolute;
    std::string error;
    ASSERT_TRUE(ofxhost::readImage(png, picture, error)) << error;
    ASSERT_TRUE(ofxhost::readImage(exr, absolute, error)) << error;
    // In the PNG, channels are scaled by the largest difference. Green at (3,1) is 0.25 / 0.25 =
    // 1. The alpha-only pixel shows 0.125 / 0.25 = 0.5 in R and B. An unchanged pixel is opaque
    // black. The 1/255 margin allows for 8-bit rounding.
    const Pixel worst = picture.at(3, 1), alpha = picture.at(1, 2), same = picture.at(0, 0);
    EXPECT_EQ(worst.g, 1.0f);
    EXPECT_EQ(worst.r, 0.0f);
    EXPECT_NEAR(alpha.r, 0.5f, 1 / 255.0);
    EXPECT_NEAR(alpha.b, 0.5f, 1 / 255.0);
    EXPECT_EQ(same.r + same.g + same.b, 0.0f);
    EXPECT_EQ(same.a, 1.0f);
    // The EXR holds the absolute per-channel differences unscaled: 0.25 in G, 0.125 in A and 0
    // elsewhere.
    EXPECT_EQ(absolute.at(3, 1).g, 0.25f);
    EXPECT_EQ(absolute.at(1, 2).a, 0.125f);
    EXPECT_EQ(absolute.at(1, 2).r, 0.0f);
}

// Two renders with identical arguments must compare equal at the default tolerance 0, in each
// format.
TEST(HostCompare, ARenderMatchesItsPngAndExrSelves) {
    const std::string dir = hosttest::scratchDir();
    for (const std::string ext : {".exr", ".png"}) {
        const std::string first = dir + "/first" + ext, second = dir + "/second" + ext;
        for (const std::string& out : {first, second})
            ASSERT_EQ(
                runHost({"render", CAPI_BUNDLE, "--output", out, "--size", "32x16", "--input", "Source=chart"}).code,
                0);
        const auto r = runHost({"compare", first, second});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
    }
}
