#include "host/InputSpec.h"


#include "host/CommandLine.h"
#include "host/ImageIO.h"

namespace ofxhost {

namespace {
bool isFileSpec(const std::string& spec) {
  const std::string ext = fileExtension(spec);
  return ext == "exr" || ext == "png";
}
}  // namespace

bool fileSpecSize(const std::string& spec, int& w, int& h, std::string& error) {
  if (!isFileSpec(spec)) return false;
  ImageBuffer img;
  if (!readImage(spec, img, error)) return false;
  w = img.width();
  h = img.height();
  return true;
}

bool loadInputSpec(const std::string& spec, int width, int height, std::shared_ptr<ImageBuffer>& out, std::string& error) {
  out.reset();
  if (spec == "none") return true;
  if (spec == "gradient") return out = std::make_shared<ImageBuffer>(makeGradient(width, height)), true;
  if (spec == "checker") return out = std::make_shared<ImageBuffer>(makeChecker(width, height)), true;
  if (spec == "chart") return out = std::make_shared<ImageBuffer>(makeChart(width, height)), true;
  if (spec.rfind("solid:", 0) == 0) {
    const auto parts = splitString(spec.substr(6), ',');
    double v[4];
    if (parts.size() != 4) return error = "bad input '" + spec + "': solid needs four values R,G,B,A", false;
    for (int i = 0; i < 4; ++i)
      if (!parseDouble(parts[i], v[i])) return error = "bad input '" + spec + "': '" + parts[i] + "' is not a number", false;
    out = std::make_shared<ImageBuffer>(makeSolid(width, height, Pixel{float(v[0]), float(v[1]), float(v[2]), float(v[3])}));
    return true;
  }
  if (isFileSpec(spec)) {
    auto img = std::make_shared<ImageBuffer>();
    if (!readImage(spec, *img, error)) return false;
    if (img->width() != width || img->height() != height) {
      error = "input image '" + spec + "' is " + std::to_string(img->width()) + "x" + std::to_string(img->height()) +
              " but the frame is " + std::to_string(width) + "x" + std::to_string(height);
      return false;
    }
    out = img;
    return true;
  }
  error = "bad input '" + spec + "' (use an .exr or .png file, solid:R,G,B,A, gradient, checker, chart or none)";
  return false;
}

}  // namespace ofxhost
