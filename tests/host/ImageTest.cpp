/*
 * Unit tests for the host's image code: ImageBuffer layouts (row padding, top-down rows, 1, 3 and
 * 4 channels, pooled storage), conversion to and from RGBA, placing a frame on wider bounds and
 * cropping it back, EXR and PNG reading and writing, input specs, montages, clearing outside a
 * window and sealed read-only copies. Pixel coordinates have y = 0 at the bottom row, while the
 * byte arrays from pngBytes run top row first. Files are written under scratchDir().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "HostTestUtil.h"
#include "host/Image.h"
#include "host/ImageIO.h"
#include "host/ImageLayout.h"
#include "host/InputSpec.h"
#include "host/Montage.h"
#include "host/SealedImage.h"

using namespace ofxhost;

// 37 pixels of 16 bytes (four floats) plus 12 bytes of padding give 604-byte rows; a padding of 3,
// not a multiple of 4, must throw.
TEST(Image, RowPaddingKeepsPixels) {
    ImageBuffer a = makeChart(37, 11);
    ImageBuffer b = a.withPadding(12);
    EXPECT_EQ(b.rowBytes(), 37 * 16 + 12);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) EXPECT_EQ(a.at(x, y).g, b.at(x, y).g);
    EXPECT_THROW(ImageBuffer(4, 4, 3), std::invalid_argument);
}

// Alpha and RGB images take 4 and 12 bytes a pixel; RGBA pixels convert to
// them (alpha alone; colour without alpha) and read back as RGBA (a white
// premultiplied matte; opaque colour), through every copy and layout.
TEST(Image, OtherChannelsConvertToAndFromRgba) {
    const Pixel source{0.2f, 0.4f, 0.6f, 0.8f};
    const struct {
        int channels;
        int pixelBytes;
        Pixel back;
    } cases[] = {
        {1, 4, {0.8f, 0.8f, 0.8f, 0.8f}},
        {3, 12, {0.2f, 0.4f, 0.6f, 1.0f}},
        {4, 16, source},
    };
    const ImageBuffer rgba = makeSolid(5, 3, source);
    for (const auto& c : cases) {
        // A 5x3 top-down buffer with 8 bytes of padding and the case's channel count; its stride
        // is 5 * pixelBytes + 8, for RGB 5 * 12 + 8 = 68.
        ImageBuffer img(5, 3, 8, true, c.channels);
        img.copyPixelsFrom(rgba);
        EXPECT_EQ(img.stride(), 5 * c.pixelBytes + 8) << c.channels;
        EXPECT_EQ(img.rowPadding(), 8) << c.channels;
        ClipLayout wide;
        wide.channels = c.channels;
        wide.hasBounds = true;
        wide.bounds = {-1, -1, 6, 4};
        // Four routes: relayout bottom-up without padding, resize to 10x6, a seal and unseal round
        // trip, and placing the RGBA source on bounds (-1,-1)-(6,4) with the case's channels; each
        // must keep the channel count and the converted value at (1,1).
        for (const ImageBuffer& copy : {img.withLayout(0, false), img.resized(10, 6),
                                        SealedImage::seal(img)->unsealed(), placeOnBounds(rgba, wide)}) {
            EXPECT_EQ(copy.channels(), c.channels);
            // back is a plain RGBA buffer, so copyPixelsFrom converts the copy back to four
            // channels before comparing.
            ImageBuffer back(copy.width(), copy.height());
            back.copyPixelsFrom(copy);
            const Pixel p = back.at(1, 1);
            EXPECT_FLOAT_EQ(p.r, c.back.r) << c.channels;
            EXPECT_FLOAT_EQ(p.g, c.back.g) << c.channels;
            EXPECT_FLOAT_EQ(p.b, c.back.b) << c.channels;
            EXPECT_FLOAT_EQ(p.a, c.back.a) << c.channels;
        }
        // Windows are [x1, y1, x2, y2) with the ends excluded, so {1, 1, 2, 2} keeps only pixel
        // (1,1); its left and right neighbours must read zero.
        clearOutsideWindow(img, {1, 1, 2, 2});
        EXPECT_EQ(img.at(0, 1).g, 0.0f) << c.channels;
        EXPECT_EQ(img.at(2, 1).r, 0.0f) << c.channels;
        EXPECT_EQ(img.at(1, 1).r, c.back.r) << c.channels;
    }
    // Two channels is not among the supported 1, 3 and 4, so construction must throw.
    EXPECT_THROW(ImageBuffer(4, 4, 0, false, 2), std::invalid_argument);
}

// Top-down rows give a negative rowBytes, -(5 * 16 + 8) = -88, with row 0 at 2 * 88 = 176 bytes
// into the data, so row(y) = origin + y * rowBytes steps backwards through memory.
TEST(Image, TopDownRowsAreAddressedFromTheBottomRow) {
    ImageBuffer a = makeChart(5, 3);
    ImageBuffer b = a.withLayout(8, true);
    EXPECT_EQ(b.rowBytes(), -(5 * 16 + 8));
    EXPECT_EQ(b.stride(), 5 * 16 + 8);
    // The bottom row is the last in memory; row y is at origin + y * rowBytes.
    EXPECT_EQ(b.originOffset(), 2u * (5 * 16 + 8));
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(static_cast<void*>(b.row(y)), static_cast<unsigned char*>(b.origin()) + y * b.rowBytes());
        for (int x = 0; x < 5; ++x) EXPECT_EQ(a.at(x, y).g, b.at(x, y).g);
    }
    // Readers and writers see the same pixels.
    const std::string path = hosttest::scratchDir() + "/t.exr";
    std::string error;
    // Writing the padded top-down buffer and reading it back must return the same top-right pixel
    // (4,2), so the writer has to follow the buffer's layout.
    ASSERT_TRUE(writeExr(path, b, error)) << error;
    ImageBuffer back;
    ASSERT_TRUE(readImage(path, back, error)) << error;
    EXPECT_EQ(back.at(4, 2).r, a.at(4, 2).r);
    // Dropping the padding from the top-down copy must leave the bottom-left pixel unchanged.
    EXPECT_EQ(b.withPadding(0).at(0, 0).b, a.at(0, 0).b);
}

// Placing the 4x2 frame on bounds (-2,-1)-(5,3) gives a 7x4 image whose pixel (0,0) sits at frame
// coordinate (-2,-1), so frame pixel (1,1) lands at (1+2, 1+1) = (3,2).
TEST(Image, InputsOnOtherBoundsHoldTheFrameAtItsPixelCoordinates) {
    ImageBuffer frame = makeGradient(4, 2);
    frame.set(1, 1, Pixel{9, 9, 9, 9});
    ClipLayout layout;
    layout.hasBounds = true;
    layout.topDown = true;
    layout.bounds = {-2, -1, 5, 3};
    const ImageBuffer wide = placeOnBounds(frame, layout);
    ASSERT_EQ(wide.width(), 7);
    ASSERT_EQ(wide.height(), 4);
    EXPECT_EQ(wide.at(3, 2).r, 9.0f);              // frame pixel (1, 1)
    EXPECT_EQ(wide.at(0, 0).a, frame.at(0, 0).a);  // beyond the frame: its edge
    EXPECT_EQ(wide.at(6, 3).a, frame.at(3, 1).a);
    // cropToFrame takes the image and its bounds and cuts the 4x2 frame back out; in the last
    // check the frame sits at x 2..5, so frame pixel (0,0) lies outside it.
    const ImageBuffer back = cropToFrame(wide, layout.bounds, 4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(back.at(x, y).a, frame.at(x, y).a) << x << "," << y;
    // Where an image has no pixels the frame reads transparent black.
    EXPECT_EQ(cropToFrame(frame, {2, 0, 6, 2}, 4, 2).at(0, 0).a, 0.0f);
}

// Negative, above-one and small float values must survive EXR exactly, and the pixel set at (0,0)
// as bottom-left must read back at (0,0).
TEST(Image, ExrRoundTripIsExactAndBottomUp) {
    const std::string path = hosttest::scratchDir() + "/a.exr";
    ImageBuffer img(3, 2);
    img.set(0, 0, Pixel{0.1f, -2.0f, 7.5f, 0.25f});  // bottom-left
    img.set(2, 1, Pixel{1e-3f, 3.0f, 0.0f, 1.0f});   // top-right
    std::string error;
    ASSERT_TRUE(writeExr(path, img, error)) << error;
    ImageBuffer back;
    ASSERT_TRUE(readImage(path, back, error)) << error;
    ASSERT_EQ(back.width(), 3);
    EXPECT_EQ(back.at(0, 0).g, -2.0f);
    EXPECT_EQ(back.at(0, 0).a, 0.25f);
    EXPECT_EQ(back.at(2, 1).r, 1e-3f);
}

TEST(Image, RawPngIsClampedStraightEightBit) {
    const std::string path = hosttest::scratchDir() + "/a.png";
    ImageBuffer img(2, 2);
    img.set(0, 0, Pixel{2.0f, -1.0f, 0.5f, 0.5f});
    img.set(1, 1, Pixel{0.2f, 0.4f, 0.6f, 1.0f});
    std::string error;
    ASSERT_TRUE(writePng(path, img, error, PngMode::Raw)) << error;
    ImageBuffer back;
    ASSERT_TRUE(readPng(path, back, error));
    const Pixel p = back.at(0, 0);
    EXPECT_EQ(p.r, 1.0f);
    EXPECT_EQ(p.g, 0.0f);
    EXPECT_NEAR(p.b, 0.5f, 1.0 / 255);  // not divided by alpha
    EXPECT_NEAR(p.a, 0.5f, 1.0 / 255);
    EXPECT_NEAR(back.at(1, 1).b, 0.6f, 1.0 / 255);
}

TEST(Image, PngPreviewShowsPremultipliedPixelsOverTheChecker) {
    // 16x9: the top-left square is dark, the one right of it light, and the
    // second row of squares starts light.
    struct Case {
        const char* name;
        int x, top;
        Pixel p;
        unsigned char checker[3];
        unsigned char raw[4];
    } cases[] = {
        {"glow over zero alpha", 0, 0, {0.3f, 0.1f, 0.0f, 0.0f}, {179, 128, 102}, {77, 26, 0, 0}},
        {"nothing over a light square", 8, 0, {0, 0, 0, 0}, {153, 153, 153}, {0, 0, 0, 0}},
        {"half coverage, premultiplied", 8, 8, {0.25f, 0.25f, 0.25f, 0.5f}, {115, 115, 115}, {64, 64, 64, 128}},
        {"opaque is unchanged", 3, 8, {0.2f, 0.4f, 0.6f, 1.0f}, {51, 102, 153}, {51, 102, 153, 255}},
        {"out of range and NaN", 15, 3, {2.0f, NAN, -1.0f, 1.5f}, {255, 0, 0}, {255, 0, 0, 255}},
    };
    ImageBuffer img(16, 9);
    // Each case is set at y = height - 1 - top, because the byte arrays from pngBytes run top row
    // first, with index (top * width + x) * channels.
    for (const auto& c : cases) img.set(c.x, img.height() - 1 - c.top, c.p);
    int channels = 0;
    // channels reports the bytes per pixel: 3 for the opaque checker preview, 4 for raw; raw bytes
    // are each value times 255 rounded, so 0.3 gives 77 and 0.5 gives 128, with NaN and negatives
    // giving 0 and values above 1 giving 255.
    const auto preview = pngBytes(img, PngMode::Checker, channels);
    ASSERT_EQ(channels, 3);
    const auto raw = pngBytes(img, PngMode::Raw, channels);
    ASSERT_EQ(channels, 4);
    for (const auto& c : cases) {
        const size_t at = static_cast<size_t>(c.top) * img.width() + c.x;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(preview[at * 3 + i], c.checker[i]) << c.name << " channel " << i;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(raw[at * 4 + i], c.raw[i]) << c.name << " raw channel " << i;
    }
    // The written preview is opaque.
    const std::string path = hosttest::scratchDir() + "/preview.png";
    std::string error;
    // writePng without a mode writes the preview: the top-left pixel, y 8 in bottom-up terms, must
    // read back opaque with the glow case's 179.
    ASSERT_TRUE(writePng(path, img, error)) << error;
    ImageBuffer back;
    ASSERT_TRUE(readPng(path, back, error)) << error;
    EXPECT_EQ(back.at(0, 8).a, 1.0f);
    EXPECT_NEAR(back.at(0, 8).r, 179 / 255.0f, 1e-6);
}

// loadInputSpec accepts solid:r,g,b,a, none (which leaves img null), chart, and image file paths,
// each at the requested frame size; malformed solid lists, unknown names and nonexistent files
// must fail.
TEST(InputSpec, GeneratedFilesAndErrors) {
    std::shared_ptr<ImageBuffer> img;
    std::string error;
    ASSERT_TRUE(loadInputSpec("solid:0.5,0.25,0,0.5", 4, 3, img, error));
    EXPECT_EQ(img->at(3, 2).g, 0.25f);
    ASSERT_TRUE(loadInputSpec("none", 4, 3, img, error));
    EXPECT_FALSE(img);
    ASSERT_TRUE(loadInputSpec("chart", 64, 32, img, error));
    // The chart must hold opaque, partial and clear alpha, and red must never exceed alpha (with a
    // small float allowance) because its pixels are premultiplied.
    bool opaque = false, partial = false, clear = false;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const float a = img->at(x, y).a;
            opaque |= a == 1.0f;
            clear |= a == 0.0f;
            partial |= a > 0.0f && a < 1.0f;
            EXPECT_LE(img->at(x, y).r, a + 1e-6f) << "chart pixels are premultiplied";
        }
    EXPECT_TRUE(opaque && partial && clear);

    const std::string png = hosttest::scratchDir() + "/in.png";
    ASSERT_TRUE(writePng(png, makeChecker(8, 6), error));
    EXPECT_TRUE(loadInputSpec(png, 8, 6, img, error)) << error;
    // The PNG is 8x6, so asking for an 8x7 frame fails and the message names both sizes.
    EXPECT_FALSE(loadInputSpec(png, 8, 7, img, error));
    EXPECT_NE(error.find("is 8x6 but the frame is 8x7"), std::string::npos) << error;
    for (const char* bad : {"solid:1,2,3", "solid:1,2,x,4", "gradients", "/no/such/file.exr"})
        EXPECT_FALSE(loadInputSpec(bad, 8, 6, img, error)) << bad;
}

// With 2 columns, width is 8 + 2 * (20 + 8) = 64 from the widest tile, and the three tiles fill 2
// rows, so height is 8 + 2 * (10 + 8) = 44 from the tallest; labels add a band, which makes the
// sheet taller.
TEST(Montage, TilesInRowsWithLabelBand) {
    std::vector<ImageBuffer> images = {makeSolid(10, 10, Pixel{1, 0, 0, 1}), makeSolid(20, 5, Pixel{0, 1, 0, 1}),
                                       makeSolid(4, 4, Pixel{0, 0, 1, 1})};
    const ImageBuffer plain = makeMontage(images, {}, 2);
    const ImageBuffer labelled = makeMontage(images, {"a", "", "c"}, 2);
    EXPECT_EQ(plain.width(), 8 + 2 * (20 + 8));
    EXPECT_EQ(plain.height(), 8 + 2 * (10 + 8));
    EXPECT_GT(labelled.height(), plain.height());
    // The first tile's top-left pixel is red and opaque.
    const Pixel p = plain.at(8, plain.height() - 1 - 8);
    EXPECT_EQ(p.r, 1.0f);
    EXPECT_EQ(p.a, 1.0f);

    // Tiles are premultiplied: a glow over zero alpha adds to the checker.
    const ImageBuffer glow = makeMontage({makeSolid(4, 4, Pixel{0.3f, 0, 0, 0})}, {}, 1);
    const Pixel g = glow.at(8, glow.height() - 1 - 8);
    EXPECT_NEAR(g.r, 0.3f + kCheckerDark, 1e-6);
    EXPECT_NEAR(g.g, kCheckerDark, 1e-6);
}

// Pooled buffers (the last argument asks for clearing on reuse) hand their storage back when
// destroyed; the move carries the pool along, so the block returns once and b gets the same block
// with pixel (1,1) zeroed.
TEST(ImagePool, StorageComesBackAndIsClearedWhenAsked) {
    auto pool = std::make_shared<ImagePool>();
    const void* first = nullptr;
    {
        ImageBuffer a(8, 4, 16, false, pool, true);
        a.set(1, 1, Pixel{1, 2, 3, 4});
        first = a.data();
        ImageBuffer moved = std::move(a);  // the pool goes along
    }
    ImageBuffer b(8, 4, 16, false, pool, true);
    EXPECT_EQ(b.data(), first);
    EXPECT_EQ(b.at(1, 1).g, 0.0f);
    // A copy owns fresh storage; an image outliving its pool just frees.
    ImageBuffer copy = b;
    EXPECT_NE(copy.data(), b.data());
    pool.reset();
}

// Rows are 4 * 16 + 8 = 72 bytes, bytes 64 to 71 being padding, and byte b belongs to pixel b /
// 16; the cases cover both row orders, the whole image, a window past the edges, an empty window
// and a zero-width one.
TEST(ImageLayout, ClearOutsideWindowLeavesOnlyTheWindow) {
    // Every byte starts non-zero (padding included); after the clear only the
    // window's pixels keep theirs, whatever the row order.
    struct Case {
        PixelRect window;
        bool topDown;
    } cases[] = {{{1, 1, 3, 2}, false}, {{1, 1, 3, 2}, true},  {{0, 0, 4, 3}, false},
                 {{-2, 1, 9, 9}, true}, {{0, 0, 0, 0}, false}, {{2, 1, 2, 3}, false}};
    for (const auto& c : cases) {
        ImageBuffer img(4, 3, 8, c.topDown);
        std::memset(img.data(), 0xff, img.byteSize());
        clearOutsideWindow(img, c.window);
        for (int y = 0; y < 3; ++y) {
            const unsigned char* row = reinterpret_cast<const unsigned char*>(img.row(y));
            for (int b = 0; b < img.stride(); ++b) {
                const int x = b / 16;
                const bool inside =
                    b < 64 && x >= c.window[0] && x < c.window[2] && y >= c.window[1] && y < c.window[3];
                EXPECT_EQ(row[b], inside ? 0xff : 0) << c.window[0] << "," << c.window[1] << " y " << y << " b " << b;
            }
        }
    }
}

// seal must keep the bytes and layout (rowBytes, originOffset, size) of the padded top-down image,
// unsealed must give back a readable copy, and writing through origin() is expected to kill the
// process, which EXPECT_DEATH runs in a child.
TEST(SealedImage, KeepsTheLayoutAndCannotBeWritten) {
    ImageBuffer img(5, 3, 12, true);
    img.set(4, 0, Pixel{1, 2, 3, 4});
    auto sealed = SealedImage::seal(img);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->rowBytes(), img.rowBytes());
    EXPECT_EQ(sealed->originOffset(), img.originOffset());
    ASSERT_EQ(sealed->byteSize(), img.byteSize());
    EXPECT_EQ(std::memcmp(sealed->data(), img.data(), img.byteSize()), 0);
    EXPECT_EQ(sealed->unsealed().at(4, 0).b, 3.0f);
    EXPECT_DEATH(static_cast<float*>(sealed->origin())[0] = 1.0f, "");
}
