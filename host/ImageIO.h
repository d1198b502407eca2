// Reading and writing images: EXR keeps float RGBA; PNG is an 8-bit preview
// written as straight values of the clamped floats (no un-premultiplication),
// with alpha. Files store the top row first; ImageBuffer rows are bottom-up.
#pragma once

#include <string>

#include "host/Image.h"

namespace ofxhost {

// Returns false and fills error on failure.
bool readImage(const std::string& path, ImageBuffer& out, std::string& error);
bool writeImage(const std::string& path, const ImageBuffer& image, std::string& error);

bool readPng(const std::string& path, ImageBuffer& out, std::string& error);
bool writePng(const std::string& path, const ImageBuffer& image, std::string& error);
bool readExr(const std::string& path, ImageBuffer& out, std::string& error);
bool writeExr(const std::string& path, const ImageBuffer& image, std::string& error);

// Lower-case extension without the dot ("" when none).
std::string fileExtension(const std::string& path);

}  // namespace ofxhost
