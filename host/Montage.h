// Contact sheets: PNG previews tiled into one image with labels.
#pragma once

#include <string>
#include <vector>

#include "host/Image.h"

namespace ofxhost {

// Tiles the images (any sizes) in rows of `columns`, each (premultiplied)
// composited over the preview checkerboard, with its label (may be empty)
// drawn under it.
ImageBuffer makeMontage(const std::vector<ImageBuffer>& images, const std::vector<std::string>& labels, int columns);

}  // namespace ofxhost
