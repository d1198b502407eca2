// Spatial double parameters whose default is given in normalised
// coordinates (OfxParamPropDefaultCoordinateSystem): their values are
// canonical, so the host turns the default into canonical coordinates with
// the project's size and offset when the instance is made.
#pragma once

#include <vector>

namespace ofxhost {

struct Param;

struct ProjectFrame {
    double size[2] = {0, 0};    // project size (here also its extent)
    double offset[2] = {0, 0};  // project offset
};

// The parameter's default in canonical coordinates when it was declared in
// normalised ones (positions: size * v + offset; sizes: size * v); false
// (and value untouched) for every other parameter. Parameters of the older
// normalised types keep their normalised values: plug-ins read those as they
// are and convert them themselves.
bool canonicalDefault(const Param& param, const ProjectFrame& project, std::vector<double>& value);

}  // namespace ofxhost
