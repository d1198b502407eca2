// Input images named on the command line or in scripts: an image file
// (.exr, .png), "solid:R,G,B,A", "gradient", "checker", "chart" or "none".
#pragma once

#include <memory>
#include <string>

#include "host/Image.h"

namespace ofxhost {

// Size of the image a source names when it is a file (false for generated
// inputs and none).
bool fileSpecSize(const std::string& source, int& w, int& h, std::string& error);

// The image for a source at the project size; null for "none". False with
// error for a bad source, an unreadable file or a file of another size.
bool loadInputSpec(const std::string& source, int width, int height, std::shared_ptr<ImageBuffer>& out,
                   std::string& error);

}  // namespace ofxhost
