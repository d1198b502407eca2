/*
 * FakeEffect answers the EffectAccess queries of overlay code from in-memory maps keyed by
 * parameter name, ignoring the time argument on reads, and logs writes, keyframes and edit blocks
 * as strings in calls so tests can check their order. Writes store into the same maps the reads
 * use, so a written value reads back at once. When callCounter is set, lookups, reads, edit-block
 * calls and sourceSize increment it; writes, monitorShown and tap presses do not. RecordingTarget
 * logs every DrawTarget call as a DrawCall in call order, and draws() picks out the geometry.
 */
#pragma once
// A parameter store standing in for an effect, and a draw target that
// records every call.

#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "overlays/DrawTarget.h"
#include "overlays/EffectAccess.h"

namespace overlay_test {

struct FakeEffect : OFX::EffectAccess {
    std::map<std::string, double> doubles;
    std::map<std::string, OfxPointD> points;
    // Choice and int values live in separate maps, so a name set in one is not seen by the other's
    // reader.
    std::map<std::string, int> choices, ints;
    std::map<std::string, bool> bools;
    // sourceSize fails while hasSource is false; width and height are reported only otherwise.
    bool hasSource = true;
    double width = 1920.0, height = 1080.0;
    // Makes writeDouble and writeDouble2D refuse and store nothing, though each attempt is still
    // logged; keyframe writes ignore it.
    bool failWrites = false;
    bool monitor = false;
    std::vector<std::string> calls;  // "begin NAME", "end", "set NAME", "key NAME@T"
    // Raised by beginEditBlock and lowered by endEditBlock with no floor, so a negative value
    // means an unmatched end.
    int openBlocks = 0;
    std::vector<int> taps;
    // Optional and not owned; atomic so calls from several threads can be counted.
    std::atomic<int>* callCounter = nullptr;

    void count() {
        if (callCounter) ++*callCounter;
    }
    // The comma operator runs count() and then returns the lookup's result.
    bool hasDouble(const std::string& n) override { return count(), doubles.count(n) > 0; }
    bool hasDouble2D(const std::string& n) override { return count(), points.count(n) > 0; }
    // The time argument is ignored, so every time reads the same stored value.
    bool readDouble(const std::string& n, double, double& v) override { return get(doubles, n, v); }
    bool readDouble2D(const std::string& n, double, double& x, double& y) override {
        count();
        auto it = points.find(n);
        if (it == points.end()) return false;
        x = it->second.x;
        y = it->second.y;
        return true;
    }
    bool readChoice(const std::string& n, double, int& v) override { return get(choices, n, v); }
    bool readInt(const std::string& n, double, int& v) override { return get(ints, n, v); }
    bool readBool(const std::string& n, double, bool& v) override { return get(bools, n, v); }
    bool writeDouble(const std::string& n, double v) override {
        calls.push_back("set " + n);
        // Logged before the check, so refused writes still appear in calls; non-finite values are
        // refused even with failWrites off.
        if (failWrites || !std::isfinite(v)) return false;
        doubles[n] = v;
        return true;
    }
    bool writeDouble2D(const std::string& n, double x, double y) override {
        calls.push_back("set " + n);
        if (failWrites || !std::isfinite(x) || !std::isfinite(y)) return false;
        points[n] = {x, y};
        return true;
    }
    bool writeDoubleAtTime(const std::string& n, double t, double v) override {
        // The time is truncated to int in the log, so 12.7 is logged as "key NAME@12"; the value
        // is stored without a finiteness check.
        calls.push_back("key " + n + "@" + std::to_string(static_cast<int>(t)));
        doubles[n] = v;
        return true;
    }
    bool beginEditBlock(const std::string& n) override {
        count();
        calls.push_back("begin " + n);
        ++openBlocks;
        return true;
    }
    bool endEditBlock() override {
        count();
        calls.push_back("end");
        --openBlocks;
        return true;
    }
    bool sourceSize(double, double& w, double& h) override {
        count();
        if (!hasSource) return false;
        w = width;
        h = height;
        return true;
    }
    bool monitorShown() override { return monitor; }
    // Only the tap index is kept; the time is dropped.
    void recordTapLivePress(int tap, double) override { taps.push_back(tap); }

    // Shared lookup for the typed maps; the stored value is converted to the caller's type with
    // static_cast.
    template <class T, class V>
    bool get(const std::map<std::string, T>& m, const std::string& n, V& v) {
        count();
        auto it = m.find(n);
        if (it == m.end()) return false;
        v = static_cast<V>(it->second);
        return true;
    }
};

struct DrawCall {
    std::string kind;  // "colour", "width", "stipple", "draw", "text"
    // Holds the primitive for "draw" entries, the alignment for "text" entries, and -1 for the
    // rest.
    int primitive = -1;
    std::vector<OfxPointD> points;
    std::string text;
    // A colour fills r, g, b, a in order; width and stipple use only values[0].
    float values[4] = {0, 0, 0, 0};
};

struct RecordingTarget : OFX::DrawTarget {
    std::vector<DrawCall> calls;
    void setColour(const OfxRGBAColourF& c) override {
        // Aggregate initialisation sets kind and leaves the other fields at their defaults.
        DrawCall d{"colour"};
        d.values[0] = c.r, d.values[1] = c.g, d.values[2] = c.b, d.values[3] = c.a;
        calls.push_back(d);
    }
    void setLineWidth(float w) override {
        DrawCall d{"width"};
        d.values[0] = w;
        calls.push_back(d);
    }
    void setLineStipple(OfxDrawLineStipplePattern p) override {
        DrawCall d{"stipple"};
        d.values[0] = static_cast<float>(p);
        calls.push_back(d);
    }
    void draw(OfxDrawPrimitive p, const OfxPointD* pts, int n) override {
        DrawCall d{"draw", p};
        // Copies n points starting at pts, so pts must hold at least n entries.
        d.points.assign(pts, pts + n);
        calls.push_back(d);
    }
    void drawText(const std::string& t, const OfxPointD& pos, int align) override {
        DrawCall d{"text", align};
        d.points = {pos};
        d.text = t;
        calls.push_back(d);
    }
    // Keeps only geometry: text, colour, width and stipple entries are left out.
    std::vector<DrawCall> draws() const {
        std::vector<DrawCall> out;
        for (const auto& c : calls)
            if (c.kind == "draw") out.push_back(c);
        return out;
    }
};

}  // namespace overlay_test
