#include "host/SpatialParams.h"

#include <cstring>

#include "host/Objects.h"
#include "ofxParam.h"

namespace ofxhost {

namespace {

// Which axes a spatial double type spans (x, y) and whether it is a
// position (the offset applies) rather than a size.
struct Spatial {
    const char* type;
    bool x, y, position;
};

const Spatial kSpatialTypes[] = {
    {kOfxParamDoubleTypeX, true, false, false}, {kOfxParamDoubleTypeXAbsolute, true, false, true},
    {kOfxParamDoubleTypeY, false, true, false}, {kOfxParamDoubleTypeYAbsolute, false, true, true},
    {kOfxParamDoubleTypeXY, true, true, false}, {kOfxParamDoubleTypeXYAbsolute, true, true, true},
};

}  // namespace

bool canonicalDefault(const Param& param, const ProjectFrame& project, std::vector<double>& value) {
    if (param.type != kOfxParamTypeDouble && param.type != kOfxParamTypeDouble2D) return false;
    if (param.props.getString(kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesCanonical) !=
        kOfxParamCoordinatesNormalised)
        return false;
    const std::string type = param.props.getString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypePlain);
    for (const Spatial& s : kSpatialTypes) {
        if (type != s.type) continue;
        const int n = param.kind.components;
        std::vector<double> v(n);
        for (int i = 0; i < n; ++i) {
            // A 1D parameter has the one axis of its type; a 2D one both.
            const int axis = n == 1 ? (s.x ? 0 : 1) : i;
            v[i] = param.props.getDouble(kOfxParamPropDefault, i, 0.0) * project.size[axis] +
                   (s.position ? project.offset[axis] : 0.0);
        }
        value = std::move(v);
        return true;
    }
    return false;
}

}  // namespace ofxhost
