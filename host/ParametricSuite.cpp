// The parametric parameter suite: control points per curve, linear between
// points, not animated over time.
#include <algorithm>

#include "host/Handles.h"
#include "host/Host.h"
#include "host/Objects.h"
#include "host/Suites.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"

namespace ofxhost {

namespace {

using Curve = std::vector<std::pair<double, double>>;

// Resolves the handle to a parametric Param and checks the curve index against its dimension. The
// dimension counts as at least 1 even when the property is missing or below 1, so with dimension 3
// an index of 3 gives kOfxStatErrBadIndex. It grows controlPoints (never shrinks it) so every
// valid index has a curve, and reports failure through st with a null return.
Curve* curveOf(OfxParamHandle h, int index, OfxStatus& st) {
    Param* p = handleCast<Param>(h, HandleKind::Param);
    st = kOfxStatOK;
    if (!p || p->type != kOfxParamTypeParametric) {
        st = kOfxStatErrBadHandle;
        return nullptr;
    }
    const int dims = std::max(1, p->props.getInt(kOfxParamPropParametricDimension, 0, 1));
    if (index < 0 || index >= dims) {
        st = kOfxStatErrBadIndex;
        return nullptr;
    }
    if (static_cast<int>(p->controlPoints.size()) < dims) p->controlPoints.resize(dims);
    return &p->controlPoints[index];
}

// Adds a trace entry only when a current host exists and the handle still resolves; otherwise the
// write goes unrecorded.
void recordCurveWrite(OfxParamHandle h, const char* call, int curve) {
    Param* p = handleCast<Param>(h, HandleKind::Param);
    if (Host* host = Host::current(); host && p)
        host->trace().add("paramWrite", {{"param", p->name}, {"call", call}, {"curve", curve}});
}

// The time argument is ignored since curves are not animated. Keys outside the curve take the
// nearest end value, and between points the value is linear: with points (0,0) and (10,100), x =
// 2.5 gives f = 0.25 and a value of 25.
OfxStatus getValue(OfxParamHandle h, int curveIndex, OfxTime, double x, double* out) {
    OfxStatus st;
    Curve* c = curveOf(h, curveIndex, st);
    if (!c) return st;
    if (!out) return kOfxStatErrValue;
    if (c->empty()) {
        *out = 0.0;
        return kOfxStatOK;
    }
    if (x <= c->front().first) return *out = c->front().second, kOfxStatOK;
    if (x >= c->back().first) return *out = c->back().second, kOfxStatOK;
    // Reached only for x strictly between the first and last keys; the scan relies on the curve
    // being kept sorted by key.
    for (size_t i = 1; i < c->size(); ++i) {
        const auto& a = (*c)[i - 1];
        const auto& b = (*c)[i];
        if (x <= b.first) {
            // Equal keys would divide by zero, so f falls back to 0 and the earlier point's value
            // wins.
            const double f = b.first > a.first ? (x - a.first) / (b.first - a.first) : 0.0;
            *out = a.second + (b.second - a.second) * f;
            return kOfxStatOK;
        }
    }
    *out = c->back().second;
    return kOfxStatOK;
}

OfxStatus getNControlPoints(OfxParamHandle h, int curveIndex, double, int* n) {
    OfxStatus st;
    Curve* c = curveOf(h, curveIndex, st);
    if (!c) return st;
    if (!n) return kOfxStatErrValue;
    *n = static_cast<int>(c->size());
    return kOfxStatOK;
}

OfxStatus getNthControlPoint(OfxParamHandle h, int curveIndex, double, int nth, double* key, double* value) {
    OfxStatus st;
    Curve* c = curveOf(h, curveIndex, st);
    if (!c) return st;
    if (nth < 0 || nth >= static_cast<int>(c->size())) return kOfxStatErrBadIndex;
    if (key) *key = (*c)[nth].first;
    if (value) *value = (*c)[nth].second;
    return kOfxStatOK;
}

// Stable, so points sharing a key keep their relative order. Every write that changes keys
// re-sorts, so the index used to set a point may name a different point afterwards.
void sortCurve(Curve& c) {
    std::stable_sort(c.begin(), c.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

OfxStatus setNthControlPoint(OfxParamHandle h, int curveIndex, double, int nth, double key, double value, bool) {
    OfxStatus st;
    Curve* c = curveOf(h, curveIndex, st);
    if (!c) return st;
    if (nth < 0 || nth >= static_cast<int>(c->size())) return kOfxStatErrBadIndex;
    (*c)[nth] = {key, value};
    sortCurve(*c);
    recordCurveWrite(h, "parametricParamSetNthControlPoint", curveIndex);
    return kOfxStatOK;
}

// Duplicate keys are accepted; stable sorting leaves the new point after any existing point with
// the same key.
OfxStatus addControlPoint(OfxParamHandle h, int curveIndex, double, double key, double value, bool) {
    OfxStatus st;
    Curve* c = curveOf(h, curveIndex, st);
    if (!c) return st;
    c->emplace_back(key, value);
    sortCurve(*c);
    recordCurveWrite(h, "parametricParamAddControlPoint", curveIndex);
    return kOfxStatOK;
}

OfxStatus deleteControlPoint(OfxParamHandle h, int curveIndex, int nth) {
    OfxStatus st;
    Curve* c = curveOf(h, curveIndex, st);
    if (!c) return st;
    if (nth < 0 || nth >= static_cast<int>(c->size())) return kOfxStatErrBadIndex;
    // Erasing keeps the remaining points in order, so no re-sort is needed.
    c->erase(c->begin() + nth);
    recordCurveWrite(h, "parametricParamDeleteControlPoint", curveIndex);
    return kOfxStatOK;
}

OfxStatus deleteAllControlPoints(OfxParamHandle h, int curveIndex) {
    OfxStatus st;
    Curve* c = curveOf(h, curveIndex, st);
    if (!c) return st;
    c->clear();
    recordCurveWrite(h, "parametricParamDeleteAllControlPoints", curveIndex);
    return kOfxStatOK;
}

// Positional initialisation: the entries must stay in the order of the suite struct's function
// pointers.
const OfxParametricParameterSuiteV1 kSuite = {
    getValue,        getNControlPoints,  getNthControlPoint,     setNthControlPoint,
    addControlPoint, deleteControlPoint, deleteAllControlPoints,
};

}  // namespace

const void* parametricParameterSuiteV1() { return &kSuite; }

}  // namespace ofxhost
