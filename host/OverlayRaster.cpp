/*
 * Turns traced draw-suite events into pixels. rasteriseDrawCalls checks the shape of each event,
 * reads its pen and its points (scaled from canonical units into image pixels), and hands them to
 * paintShape or paintText. Those two drive one Painter over the image. Every pixel the Painter
 * writes goes through plot, which alpha-blends the pen colour over the existing pixel and drops
 * anything outside the image. Lines are cut to the image plus kMargin before they are stamped, and
 * a short list of recently stamped pixels keeps a wide line from blending the same pixel twice. A
 * malformed event is skipped, and only events that reach the painter are counted.
 */
#include "host/OverlayRaster.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ofxhost {

namespace {

using nlohmann::json;

// A position in image pixels, already multiplied by the render scale.
struct Point {
    double x, y;
};

// The colour and line width of one event; the white default colour is always overwritten, because
// readPen fails without an rgba.
struct Pen {
    float rgba[4] = {1, 1, 1, 1};
    double width = 1.0;  // image pixels
};

// Anything drawn further out than this many pixels beyond the image is cut
// there, so a huge coordinate costs no more than a long line.
constexpr double kMargin = 4096.0;

// A pixel coordinate as an int. Coordinates beyond any image are pinned
// far outside it first, so the conversion is always defined.
int pixelIndex(double v) {
    // 2^30 is past any realistic image edge yet well inside int's range, so the cast after the
    // clamp cannot overflow.
    constexpr double kFar = 1 << 30;
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

// Fails unless rgba is exactly four numbers, and then the caller skips the event; each channel is
// pinned to [0, 1]. lineWidth is optional and, when numeric, is held in [1, 64]; otherwise the pen
// keeps width 1.
bool readPen(const json& e, Pen& pen) {
    const auto rgba = e.find("rgba");
    if (rgba == e.end() || !rgba->is_array() || rgba->size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (!(*rgba)[i].is_number()) return false;
        pen.rgba[i] = std::clamp((*rgba)[i].get<float>(), 0.0f, 1.0f);
    }
    const auto width = e.find("lineWidth");
    if (width != e.end() && width->is_number()) pen.width = std::clamp(width->get<double>(), 1.0, 64.0);
    return true;
}

// Scales a two-number array into pixels; false for any other shape, or when the scaled result is
// not finite, e.g. [1e308, 0] at scale 10 overflows and is refused.
bool readPoint(const json& p, double scale, Point& out) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return false;
    out = {p[0].get<double>() * scale, p[1].get<double>() * scale};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// Every drawing path ends in plot, so off-image pixels are dropped in one place; stamped_ is used
// only by line, which clears it after each segment.
class Painter {
  public:
    explicit Painter(ImageBuffer& image) : image_(image) {}

    // Source-over blend with the pen alpha a: with a = 0.5, pen red 1 over pixel red 0.2 gives 0.5
    // + 0.1 = 0.6; the stored alpha becomes a + old alpha × (1 − a).
    void plot(int x, int y, const Pen& pen) {
        if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
        const float a = pen.rgba[3];
        Pixel p = image_.at(x, y);
        p.r = pen.rgba[0] * a + p.r * (1 - a);
        p.g = pen.rgba[1] * a + p.g * (1 - a);
        p.b = pen.rgba[2] * a + p.b * (1 - a);
        p.a = a + p.a * (1 - a);
        image_.set(x, y, p);
    }

    // Pixels whose centres lie in [x1, x2) x [y1, y2).
    void fillRect(double x1, double y1, double x2, double y2, const Pen& pen) {
        // NaN bounds would slip through both the swaps and the clamps, so such a rectangle is
        // dropped.
        if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        // ceil(v − 0.5) is the first pixel whose centre k + 0.5 is at or past v: x1 = 2.5 gives 2
        // and x1 = 2.6 gives 3. The same rule on the far edge makes it exclusive, so [2.5, 5.5)
        // covers pixels 2 to 4.
        const int ix1 = std::max(0, pixelIndex(std::ceil(x1 - 0.5)));
        const int iy1 = std::max(0, pixelIndex(std::ceil(y1 - 0.5)));
        const int ix2 = std::min(image_.width(), pixelIndex(std::ceil(x2 - 0.5)));
        const int iy2 = std::min(image_.height(), pixelIndex(std::ceil(y2 - 0.5)));
        for (int y = iy1; y < iy2; ++y)
            for (int x = ix1; x < ix2; ++x) plot(x, y, pen);
    }

    // A segment as a run of squares of the pen's width, each pixel painted once.
    void line(Point a, Point b, const Pen& pen) {
        // Clipping first bounds the sample count below, so a segment running to a coordinate like
        // 1e9 costs no more than one ending at the margin.
        if (!clip(a, b)) return;
        const double half = pen.width / 2.0;
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // Two samples per pixel of length keep consecutive squares overlapping, e.g. a 10-pixel
        // segment gets 20 steps and 21 samples; a zero-length segment still gets one step and
        // paints a square at its point.
        const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
        std::vector<std::pair<int, int>> done;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const double x = a.x + (b.x - a.x) * t;
            const double y = a.y + (b.y - a.y) * t;
            // Top-left pixel of the square: the sample minus half the width, rounded to nearest. A
            // width-3 pen at x = 10.2 starts at floor(9.2) = 9 and covers pixels 9 to 11.
            const int x1 = static_cast<int>(std::floor(x - half + 0.5));
            const int y1 = static_cast<int>(std::floor(y - half + 0.5));
            // Side of the square: the width rounded to whole pixels, at least one.
            const int n = std::max(1, static_cast<int>(std::lround(pen.width)));
            for (int dy = 0; dy < n; ++dy)
                for (int dx = 0; dx < n; ++dx) stamp(x1 + dx, y1 + dy, pen);
        }
        // The list of stamped pixels covers one segment only, so the next segment, even one
        // sharing an endpoint, blends its pixels again.
        stamped_.clear();
    }

    // Even-odd scanline fill: each row's centre line is crossed with every edge, the crossings are
    // sorted, and the spans between pairs are filled; fewer than three points paint nothing.
    void polygon(const std::vector<Point>& pts, const Pen& pen) {
        if (pts.size() < 3) return;
        double ymin = pts[0].y, ymax = pts[0].y;
        for (const Point& p : pts) ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
        // Rows from floor(ymin) to ceil(ymax), cut to the image; a row whose centre misses the
        // shape finds no crossings.
        const int y1 = std::max(0, pixelIndex(std::floor(ymin)));
        const int y2 = std::min(image_.height() - 1, pixelIndex(std::ceil(ymax)));
        std::vector<double> xs;
        for (int y = y1; y <= y2; ++y) {
            const double cy = y + 0.5;
            xs.clear();
            for (size_t i = 0; i < pts.size(); ++i) {
                const Point& p = pts[i];
                const Point& q = pts[(i + 1) % pts.size()];
                // The half-open test (one end at or above the centre, the other below) counts a
                // vertex on the centre line once and skips horizontal edges, so the division is
                // never by zero. For the edge (0,0)-(10,10) on row 4 (cy = 4.5), the crossing is
                // at x = 4.5.
                if ((p.y <= cy) != (q.y <= cy)) xs.push_back(p.x + (cy - p.y) / (q.y - p.y) * (q.x - p.x));
            }
            std::sort(xs.begin(), xs.end());
            // fillRect over [y, y + 1) covers just this row, and its centre rule decides which
            // pixels between the crossings are painted; an unpaired last crossing is ignored.
            for (size_t i = 0; i + 1 < xs.size(); i += 2) fillRect(xs[i], y, xs[i + 1], y + 1, pen);
        }
    }

  private:
    // Cuts a segment to the image plus the margin; false when nothing is left.
    bool clip(Point& a, Point& b) const {
        // Liang–Barsky clipping: along a + t·d, each bound's inside half-plane is written as p·t ≤
        // q. Entering bounds (p < 0) raise t0 and leaving bounds (p > 0) lower t1.
        const double lo[2] = {-kMargin, -kMargin};
        const double hi[2] = {image_.width() + kMargin, image_.height() + kMargin};
        double t0 = 0, t1 = 1;
        const double d[2] = {b.x - a.x, b.y - a.y};
        const double s[2] = {a.x, a.y};
        for (int k = 0; k < 2; ++k) {
            for (const double bound : {lo[k], hi[k]}) {
                const bool lower = bound == lo[k];
                const double p = lower ? -d[k] : d[k];
                const double q = lower ? s[k] - bound : bound - s[k];
                // A segment parallel to a bound is kept only when it lies on the inside of that
                // bound.
                if (p == 0) {
                    if (q < 0) return false;
                } else {
                    const double r = q / p;
                    if (p < 0)
                        t0 = std::max(t0, r);
                    else
                        t1 = std::min(t1, r);
                }
            }
        }
        // t0 > t1 means the segment misses the box. Otherwise both ends move: for a = (−10000, 0)
        // and b = (100, 0), t0 = 5904 / 10100, which puts a at x = −4096.
        if (t0 > t1) return false;
        // a0 keeps the original start, because a is overwritten before b is computed.
        const Point a0 = a;
        a = {a0.x + d[0] * t0, a0.y + d[1] * t0};
        b = {a0.x + d[0] * t1, a0.y + d[1] * t1};
        return true;
    }

    // Keys are row-major pixel indices held in long long, so y × width cannot overflow int. Once
    // the list passes 256 entries, its oldest 128 are dropped. This bounds the linear search, and
    // a pixel revisited after being dropped is blended again.
    void stamp(int x, int y, const Pen& pen) {
        if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
        const long long key = static_cast<long long>(y) * image_.width() + x;
        if (std::find(stamped_.begin(), stamped_.end(), key) != stamped_.end()) return;
        stamped_.push_back(key);
        if (stamped_.size() > 256) stamped_.erase(stamped_.begin(), stamped_.begin() + 128);
        plot(x, y, pen);
    }

    ImageBuffer& image_;
    std::vector<long long> stamped_;  // recent pixels of the running line
};

// lines takes points in pairs, leaving an odd last point unused. Strips join neighbours, and a
// loop with at least three points also closes back to the first. rectangle fills between its first
// two points as opposite corners. An unknown primitive paints nothing, yet the caller still counts
// the event.
void paintShape(Painter& painter, const std::string& primitive, const std::vector<Point>& pts, const Pen& pen) {
    if (primitive == "lines") {
        for (size_t i = 0; i + 1 < pts.size(); i += 2) painter.line(pts[i], pts[i + 1], pen);
    } else if (primitive == "lineStrip" || primitive == "lineLoop") {
        for (size_t i = 0; i + 1 < pts.size(); ++i) painter.line(pts[i], pts[i + 1], pen);
        if (primitive == "lineLoop" && pts.size() > 2) painter.line(pts.back(), pts.front(), pen);
    } else if (primitive == "rectangle") {
        if (pts.size() >= 2) painter.fillRect(pts[0].x, pts[0].y, pts[1].x, pts[1].y, pen);
    } else if (primitive == "polygon") {
        painter.polygon(pts, pen);
    } else if (primitive == "ellipse" && pts.size() >= 2) {
        // The two points are opposite corners of the ellipse's bounding box; each radius is capped
        // at 1e6 pixels.
        const Point c{(pts[0].x + pts[1].x) / 2, (pts[0].y + pts[1].y) / 2};
        const double rx = std::min(std::fabs(pts[1].x - pts[0].x) / 2, 1e6);
        const double ry = std::min(std::fabs(pts[1].y - pts[0].y) / 2, 1e6);
        // Chords no longer than about two pixels.
        const int n = std::clamp(static_cast<int>(std::ceil(M_PI * (rx + ry))), 16, 4096);
        // The outline starts at angle 0, on the right end of the horizontal axis, and k = n
        // returns there, closing the curve; rx = ry = 10 gives n = ceil(20π) = 63 chords.
        Point prev{c.x + rx, c.y};
        for (int k = 1; k <= n; ++k) {
            const double a = 2 * M_PI * k / n;
            const Point next{c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
            painter.line(prev, next, pen);
            prev = next;
        }
    }
}

// A 5 x 7 pixel font: the rows of a glyph from the top, bit 4 the left
// column. Letters are drawn in capitals; characters without a glyph are a
// box.
struct Glyph {
    char c;
    unsigned char rows[7];
};
// Searched linearly by glyphOf, so entry order does not matter.
const Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
};

// Lower-case letters are folded to capitals before the search; any other character missing from
// the table gives nullptr, which paintText draws as a box.
const Glyph* glyphOf(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

// Each character in a cell of kTextCellWidth x kTextCellHeight pixels, the
// run aligned on the point as the draw suite's flags say.
void paintText(Painter& painter, const std::string& text, Point at, int alignment, const Pen& pen) {
    // At most 256 characters are laid out; the rest of the string is ignored.
    const int count = static_cast<int>(std::min<size_t>(text.size(), 256));
    const double width = count * kTextCellWidth;
    // 0x1 with 0x2 centres the run on the point, 0x2 alone ends it there, and otherwise it starts
    // there; 10 characters are 60 pixels wide, so 0x3 starts 30 pixels to the left. 0x4 alone
    // shifts the base one cell height toward smaller y, and 0x4 with 0x8 shifts it half a cell.
    const bool left = alignment & 0x1, right = alignment & 0x2, top = alignment & 0x4, bottom = alignment & 0x8;
    double x = at.x;
    if (left && right)
        x -= width / 2;
    else if (right)
        x -= width;
    double y = at.y;  // bottom of the cells; rows grow upwards
    if (top && !bottom)
        y -= kTextCellHeight;
    else if (top && bottom)
        y -= kTextCellHeight / 2.0;
    // The run's origin is rounded to the nearest pixel once, so every cell sits a whole
    // kTextCellWidth from the one before.
    const int x0 = pixelIndex(std::floor(x + 0.5));
    const int y0 = pixelIndex(std::floor(y + 0.5));
    for (int i = 0; i < count; ++i) {
        const char c = text[static_cast<size_t>(i)];
        // Spaces advance the cell without painting.
        if (c == ' ') continue;
        const int cx = x0 + i * kTextCellWidth;
        if (const Glyph* g = glyphOf(c)) {
            for (int r = 0; r < 7; ++r)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[r] & (0x10 >> col)) painter.plot(cx + col, y0 + 1 + (6 - r), pen);
        } else {
            // A character without a glyph gets a 5 x 7 outline: lines at y0 + 1 and y0 + 7, joined
            // by the outer columns.
            for (int col = 0; col < 5; ++col) painter.plot(cx + col, y0 + 1, pen), painter.plot(cx + col, y0 + 7, pen);
            for (int r = 2; r < 7; ++r) painter.plot(cx, y0 + r, pen), painter.plot(cx + 4, y0 + r, pen);
        }
    }
}

}  // namespace

int rasteriseDrawCalls(const json& events, double scale, ImageBuffer& image) {
    // !(scale > 0) also rejects NaN, so any scale that is not a positive finite number paints
    // nothing and returns 0.
    if (!events.is_array() || !(scale > 0) || !std::isfinite(scale)) return 0;
    Painter painter(image);
    int painted = 0;
    for (const json& e : events) {
        // Events without a string call are skipped silently, as are calls other than the two that
        // draw and any with a bad pen.
        if (!e.is_object() || !e.contains("call") || !e["call"].is_string()) continue;
        const std::string call = e["call"];
        Pen pen;
        if ((call != "draw" && call != "drawText") || !readPen(e, pen)) continue;
        if (call == "draw") {
            if (!e.contains("primitive") || !e["primitive"].is_string() || !e.contains("points") ||
                !e["points"].is_array())
                continue;
            std::vector<Point> pts;
            // A single bad point drops the whole draw call, rather than drawing the points read
            // before it.
            bool ok = true;
            for (const json& p : e["points"]) {
                Point q{};
                if (!(ok = readPoint(p, scale, q))) break;
                pts.push_back(q);
            }
            if (!ok) continue;
            paintShape(painter, e["primitive"].get<std::string>(), pts, pen);
        } else {
            Point at{};
            if (!e.contains("text") || !e["text"].is_string() || !e.contains("position") ||
                !readPoint(e["position"], scale, at))
                continue;
            // Only an integer alignment is read; a missing value or any other type means 0, so the
            // text starts at the point with the cells' base on it.
            const int alignment =
                e.contains("alignment") && e["alignment"].is_number_integer() ? e["alignment"].get<int>() : 0;
            paintText(painter, e["text"].get<std::string>(), at, alignment, pen);
        }
        // Counted once the call reaches the painter, even when the shape falls off the image or
        // its primitive is unknown.
        ++painted;
    }
    return painted;
}

}  // namespace ofxhost
