/*
 * Builds a contact sheet. makeMontage sizes a grid from the largest image, composites each image
 * over the preview checkerboard into its cell, and has drawText draw each non-empty label beneath
 * it. drawText cuts the label to the cell width, renders it into stb_easy_font quads and fills
 * each quad with white. Layout is worked out in top-down rows and flipped as pixels are written.
 */
#include "host/Montage.h"

#include "host/Preview.h"

#include <stb/stb_easy_font.h>

#include <algorithm>
#include <vector>

namespace ofxhost {

namespace {

// Pixels between cells and around the sheet's edge.
constexpr int kGap = 8;
constexpr int kTextScale = 2;
// The label band is 12 font units scaled by 2 plus 8 pixels of padding, which is 32 pixels.
constexpr int kLabelHeight = 12 * kTextScale + 8;

// Draws text with stb's quad font, top-left at (x, top) in top-down rows.
void drawText(ImageBuffer& img, int x, int top, const std::string& text, int maxWidth) {
    // The longest prefix that fits; widths grow with the prefix, so a binary
    // search keeps long labels cheap.
    const auto fits = [&](size_t n) {
        std::string prefix = text.substr(0, n);
        return stb_easy_font_width(const_cast<char*>(prefix.c_str())) * kTextScale <= maxWidth;
    };
    // Binary search for the largest n with fits(n). fits(0) holds for any non-negative width, and
    // mid rounds up so that lo = mid always makes progress.
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    const std::string t = text.substr(0, lo);
    if (t.empty()) return;
    // stb writes four 16-byte vertices per quad, so each quad takes 64 bytes. The first vertex, at
    // offset 0, and the third, at offset 32, are opposite corners.
    std::vector<char> buffer(t.size() * 270 + 1024);
    unsigned char colour[4] = {255, 255, 255, 255};
    const int quads =
        stb_easy_font_print(0, 0, const_cast<char*>(t.c_str()), colour, buffer.data(), static_cast<int>(buffer.size()));
    // Pixels outside the image are skipped, and each top-down row yy is flipped for set().
    for (int q = 0; q < quads; ++q) {
        const float* v0 = reinterpret_cast<const float*>(buffer.data() + q * 64);
        const float* v2 = reinterpret_cast<const float*>(buffer.data() + q * 64 + 32);
        const int x0 = x + static_cast<int>(v0[0] * kTextScale), y0 = top + static_cast<int>(v0[1] * kTextScale);
        const int x1 = x + static_cast<int>(v2[0] * kTextScale), y1 = top + static_cast<int>(v2[1] * kTextScale);
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx)
                if (xx >= 0 && yy >= 0 && xx < img.width() && yy < img.height())
                    img.set(xx, img.height() - 1 - yy, Pixel{1, 1, 1, 1});
    }
}

}  // namespace

ImageBuffer makeMontage(const std::vector<ImageBuffer>& images, const std::vector<std::string>& labels, int columns) {
    // Columns are clamped to between 1 and the image count: 4 columns with 3 images gives 3, and
    // an empty list gives 1.
    columns = std::max(1, std::min(columns, static_cast<int>(std::max<size_t>(images.size(), 1))));
    // Cells are at least 1x1, so empty input still yields a sheet.
    int cellW = 1, cellH = 1;
    for (const auto& img : images) {
        cellW = std::max(cellW, img.width());
        cellH = std::max(cellH, img.height());
    }
    // Every row reserves the label band only if some label is non-empty.
    const bool anyLabel = std::any_of(labels.begin(), labels.end(), [](const std::string& s) { return !s.empty(); });
    const int labelH = anyLabel ? kLabelHeight : 0;
    // Rounds up: 5 images in 4 columns need 2 rows.
    const int rows = static_cast<int>((images.size() + columns - 1) / columns);
    // For example, 4 columns of 100-pixel images give 8 + 4 * 108 = 440 pixels.
    const int W = kGap + columns * (cellW + kGap);
    // At least one row is kept, so empty input gives a 17x17 sheet of background: 8 + 1 * (1 + 0 +
    // 8).
    const int H = kGap + std::max(rows, 1) * (cellH + labelH + kGap);
    ImageBuffer sheet = makeSolid(W, H, Pixel{0.12f, 0.12f, 0.12f, 1.0f});
    for (size_t i = 0; i < images.size(); ++i) {
        const ImageBuffer& img = images[i];
        const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        const int left = kGap + col * (cellW + kGap);
        const int top = kGap + row * (cellH + labelH + kGap);  // rows counted from the top
        for (int y = 0; y < img.height(); ++y) {
            // Image row y counts from the bottom, so row height-1 lands at the cell's top.
            const int sheetRowFromTop = top + (img.height() - 1 - y);
            for (int x = 0; x < img.width(); ++x)
                sheet.set(left + x, H - 1 - sheetRowFromTop,
                          overGrey(img.at(x, y), checkerGrey(x, img.height() - 1 - y)));
        }
        // The label starts 4 pixels below the cell and is cut to the cell width.
        if (i < labels.size() && !labels[i].empty()) drawText(sheet, left, top + cellH + 4, labels[i], cellW);
    }
    return sheet;
}

}  // namespace ofxhost
