#include "host/OverlayRaster.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ofxhost {

namespace {

using nlohmann::json;

struct Point {
    double x, y;
};

struct Pen {
    float rgba[4] = {1, 1, 1, 1};
    double width = 1.0;  // image pixels
};

// Anything drawn further out than this many pixels beyond the image is cut
// there, so a huge coordinate costs no more than a long line.
constexpr double kMargin = 4096.0;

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

bool readPoint(const json& p, double scale, Point& out) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return false;
    out = {p[0].get<double>() * scale, p[1].get<double>() * scale};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

class Painter {
  public:
    explicit Painter(ImageBuffer& image) : image_(image) {}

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
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        const int ix1 = std::max(0, static_cast<int>(std::ceil(std::max(x1, -1.0) - 0.5)));
        const int iy1 = std::max(0, static_cast<int>(std::ceil(std::max(y1, -1.0) - 0.5)));
        const int ix2 = std::min(image_.width(), static_cast<int>(std::ceil(std::min(x2, 1e9) - 0.5)));
        const int iy2 = std::min(image_.height(), static_cast<int>(std::ceil(std::min(y2, 1e9) - 0.5)));
        for (int y = iy1; y < iy2; ++y)
            for (int x = ix1; x < ix2; ++x) plot(x, y, pen);
    }

    // A segment as a run of squares of the pen's width, each pixel painted once.
    void line(Point a, Point b, const Pen& pen) {
        if (!clip(a, b)) return;
        const double half = pen.width / 2.0;
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
        std::vector<std::pair<int, int>> done;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const double x = a.x + (b.x - a.x) * t;
            const double y = a.y + (b.y - a.y) * t;
            const int x1 = static_cast<int>(std::floor(x - half + 0.5));
            const int y1 = static_cast<int>(std::floor(y - half + 0.5));
            const int n = std::max(1, static_cast<int>(std::lround(pen.width)));
            for (int dy = 0; dy < n; ++dy)
                for (int dx = 0; dx < n; ++dx) stamp(x1 + dx, y1 + dy, pen);
        }
        stamped_.clear();
    }

    void polygon(const std::vector<Point>& pts, const Pen& pen) {
        if (pts.size() < 3) return;
        double ymin = pts[0].y, ymax = pts[0].y;
        for (const Point& p : pts) ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
        const int y1 = std::max(0, static_cast<int>(std::floor(ymin)));
        const int y2 = std::min(image_.height() - 1, static_cast<int>(std::ceil(ymax)));
        std::vector<double> xs;
        for (int y = y1; y <= y2; ++y) {
            const double cy = y + 0.5;
            xs.clear();
            for (size_t i = 0; i < pts.size(); ++i) {
                const Point& p = pts[i];
                const Point& q = pts[(i + 1) % pts.size()];
                if ((p.y <= cy) != (q.y <= cy)) xs.push_back(p.x + (cy - p.y) / (q.y - p.y) * (q.x - p.x));
            }
            std::sort(xs.begin(), xs.end());
            for (size_t i = 0; i + 1 < xs.size(); i += 2) fillRect(xs[i], y, xs[i + 1], y + 1, pen);
        }
    }

  private:
    // Cuts a segment to the image plus the margin; false when nothing is left.
    bool clip(Point& a, Point& b) const {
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
        if (t0 > t1) return false;
        const Point a0 = a;
        a = {a0.x + d[0] * t0, a0.y + d[1] * t0};
        b = {a0.x + d[0] * t1, a0.y + d[1] * t1};
        return true;
    }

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
        const Point c{(pts[0].x + pts[1].x) / 2, (pts[0].y + pts[1].y) / 2};
        const double rx = std::min(std::fabs(pts[1].x - pts[0].x) / 2, 1e6);
        const double ry = std::min(std::fabs(pts[1].y - pts[0].y) / 2, 1e6);
        // Chords no longer than about two pixels.
        const int n = std::clamp(static_cast<int>(std::ceil(M_PI * (rx + ry))), 16, 4096);
        Point prev{c.x + rx, c.y};
        for (int k = 1; k <= n; ++k) {
            const double a = 2 * M_PI * k / n;
            const Point next{c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
            painter.line(prev, next, pen);
            prev = next;
        }
    }
}

// One box outline per visible character, aligned as the draw suite's flags say.
void paintText(Painter& painter, const std::string& text, Point at, int alignment, const Pen& pen) {
    const int count = static_cast<int>(std::min<size_t>(text.size(), 256));
    const double width = count * kTextCellWidth;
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
    Pen thin = pen;
    thin.width = 1;
    for (int i = 0; i < count; ++i) {
        if (text[static_cast<size_t>(i)] == ' ') continue;
        const double x1 = x + i * kTextCellWidth + 1, x2 = x1 + kTextCellWidth - 2;
        const double y1 = y + 1, y2 = y + kTextCellHeight - 1;
        painter.line({x1, y1}, {x2, y1}, thin);
        painter.line({x2, y1}, {x2, y2}, thin);
        painter.line({x2, y2}, {x1, y2}, thin);
        painter.line({x1, y2}, {x1, y1}, thin);
    }
}

}  // namespace

int rasteriseDrawCalls(const json& events, double scale, ImageBuffer& image) {
    if (!events.is_array() || !(scale > 0) || !std::isfinite(scale)) return 0;
    Painter painter(image);
    int painted = 0;
    for (const json& e : events) {
        if (!e.is_object() || !e.contains("call") || !e["call"].is_string()) continue;
        const std::string call = e["call"];
        Pen pen;
        if ((call != "draw" && call != "drawText") || !readPen(e, pen)) continue;
        if (call == "draw") {
            if (!e.contains("primitive") || !e["primitive"].is_string() || !e.contains("points") ||
                !e["points"].is_array())
                continue;
            std::vector<Point> pts;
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
            const int alignment =
                e.contains("alignment") && e["alignment"].is_number_integer() ? e["alignment"].get<int>() : 0;
            paintText(painter, e["text"].get<std::string>(), at, alignment, pen);
        }
        ++painted;
    }
    return painted;
}

}  // namespace ofxhost
