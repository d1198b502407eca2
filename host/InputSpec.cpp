/*
 * Turns an input source string into an image at the project size. A source is one of the keywords
 * none, gradient, checker or chart, a solid:R,G,B,A colour, or an .exr or .png file recognised by
 * its extension. fileSpecSize answers only for file sources and asks readImageSize for the size.
 * loadInputSpec reads the whole file and rejects one whose size differs from the frame.
 */
#include "host/InputSpec.h"

#include <cmath>
#include <limits>

#include "host/CommandLine.h"
#include "host/ImageIO.h"

namespace ofxhost {

namespace {
bool isFileSpec(const std::string& source) {
    const std::string ext = fileExtension(source);
    // The choice rests on the extension alone; any other name falls through to the keyword checks
    // or to the error.
    return ext == "exr" || ext == "png";
}
}  // namespace

bool fileSpecSize(const std::string& source, int& w, int& h, std::string& error) {
    if (!isFileSpec(source)) return false;
    return readImageSize(source, w, h, error);
}

bool loadInputSpec(const std::string& source, int width, int height, std::shared_ptr<ImageBuffer>& out,
                   std::string& error) {
    // out is reset first, so "none" and every failure leave it null.
    out.reset();
    if (source == "none") return true;
    if (source == "gradient") return out = std::make_shared<ImageBuffer>(makeGradient(width, height)), true;
    if (source == "checker") return out = std::make_shared<ImageBuffer>(makeChecker(width, height)), true;
    if (source == "chart") return out = std::make_shared<ImageBuffer>(makeChart(width, height)), true;
    // rfind with position 0 is a prefix test. For example, "solid:1,0,0,1" splits into four parts.
    if (source.rfind("solid:", 0) == 0) {
        const auto parts = splitString(source.substr(6), ',');
        double v[4];
        if (parts.size() != 4)
            return error = "bad input " + quoteValue(source) + ": solid needs four values R,G,B,A", false;
        for (int i = 0; i < 4; ++i) {
            if (!parseDouble(parts[i], v[i]))
                return error = "bad input " + quoteValue(source) + ": " + quoteValue(parts[i]) + " is not a number",
                       false;
            // The pixels are floats: a larger value would become infinity.
            if (std::fabs(v[i]) > std::numeric_limits<float>::max())
                return error = "bad input " + quoteValue(source) + ": " + quoteValue(parts[i]) +
                               " is beyond the range of a float",
                       false;
        }
        out = std::make_shared<ImageBuffer>(
            makeSolid(width, height, Pixel{float(v[0]), float(v[1]), float(v[2]), float(v[3])}));
        return true;
    }
    if (isFileSpec(source)) {
        auto img = std::make_shared<ImageBuffer>();
        if (!readImage(source, *img, error)) return false;
        // A file is never resampled here; only an exact match with the frame size is accepted.
        if (img->width() != width || img->height() != height) {
            error = "input image " + quoteValue(source) + " is " + std::to_string(img->width()) + "x" +
                    std::to_string(img->height()) + " but the frame is " + std::to_string(width) + "x" +
                    std::to_string(height);
            return false;
        }
        out = img;
        return true;
    }
    error = "bad input " + quoteValue(source) +
            " (use an .exr or .png file, solid:R,G,B,A, gradient, checker, chart or none)";
    return false;
}

}  // namespace ofxhost
