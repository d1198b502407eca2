#include "host/ImageIO.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <tinyexr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ofxhost {

std::string fileExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool readPng(const std::string& path, ImageBuffer& out, std::string& error) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        error =
            "cannot read image '" + path + "': " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown error");
        return false;
    }
    out = ImageBuffer(w, h);
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = data + static_cast<size_t>(h - 1 - y) * w * 4;
        float* dst = out.row(y);
        for (int i = 0; i < w * 4; ++i) dst[i] = src[i] / 255.0f;
    }
    stbi_image_free(data);
    return true;
}

bool writePng(const std::string& path, const ImageBuffer& image, std::string& error) {
    const int w = image.width(), h = image.height();
    std::vector<unsigned char> bytes(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const float* src = image.row(h - 1 - y);
        unsigned char* dst = bytes.data() + static_cast<size_t>(y) * w * 4;
        for (int i = 0; i < w * 4; ++i) {
            float v = src[i];
            if (!(v > 0.0f)) v = 0.0f;  // also maps NaN to 0
            if (v > 1.0f) v = 1.0f;
            dst[i] = static_cast<unsigned char>(std::lround(v * 255.0f));
        }
    }
    if (!stbi_write_png(path.c_str(), w, h, 4, bytes.data(), w * 4)) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

bool readExr(const std::string& path, ImageBuffer& out, std::string& error) {
    float* rgba = nullptr;
    int w = 0, h = 0;
    const char* err = nullptr;
    if (LoadEXR(&rgba, &w, &h, path.c_str(), &err) != TINYEXR_SUCCESS) {
        error = "cannot read image '" + path + "': " + (err ? err : "unknown error");
        if (err) FreeEXRErrorMessage(err);
        return false;
    }
    out = ImageBuffer(w, h);
    for (int y = 0; y < h; ++y) {
        const float* src = rgba + static_cast<size_t>(h - 1 - y) * w * 4;
        std::copy(src, src + static_cast<size_t>(w) * 4, out.row(y));
    }
    std::free(rgba);
    return true;
}

bool writeExr(const std::string& path, const ImageBuffer& image, std::string& error) {
    const int w = image.width(), h = image.height();
    std::vector<float> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const float* src = image.row(h - 1 - y);
        std::copy(src, src + static_cast<size_t>(w) * 4, rgba.data() + static_cast<size_t>(y) * w * 4);
    }
    const char* err = nullptr;
    if (SaveEXR(rgba.data(), w, h, 4, 0, path.c_str(), &err) != TINYEXR_SUCCESS) {
        error = "cannot write '" + path + "': " + (err ? err : "unknown error");
        if (err) FreeEXRErrorMessage(err);
        return false;
    }
    return true;
}

bool readImage(const std::string& path, ImageBuffer& out, std::string& error) {
    const std::string ext = fileExtension(path);
    if (ext == "exr") return readExr(path, out, error);
    if (ext == "png") return readPng(path, out, error);
    error = "unsupported image file '" + path + "' (use .exr or .png)";
    return false;
}

bool writeImage(const std::string& path, const ImageBuffer& image, std::string& error) {
    const std::string ext = fileExtension(path);
    if (ext == "exr") return writeExr(path, image, error);
    if (ext == "png") return writePng(path, image, error);
    error = "unsupported output file '" + path + "' (use .exr or .png)";
    return false;
}

}  // namespace ofxhost
