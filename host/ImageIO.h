// Reading and writing images: EXR keeps float RGBA; PNG is an 8-bit preview,
// by default the premultiplied pixels over a checkerboard, or the clamped
// values with alpha (PngMode::Raw; see host/Preview.h). Files store the top
// row first; ImageBuffer rows are bottom-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Image.h"
#include "host/Preview.h"

#include "host/Limits.h"

namespace ofxhost {

// Image files are refused before anything is decoded when they are not
// regular files, are larger than this, do not start with their format's
// signature, or their header announces a size beyond these limits (and
// kMaxImageSide, host/Limits.h).
constexpr std::uintmax_t kMaxImageFileBytes = 1ull << 30;
constexpr long long kMaxImagePixels = 1ll << 26;  // 8192x8192; 1 GiB as float RGBA

// Returns false and fills error on failure.
bool readImage(const std::string& path, ImageBuffer& out, std::string& error);
// pngMode applies to .png files only.
bool writeImage(const std::string& path, const ImageBuffer& image, std::string& error,
                PngMode pngMode = PngMode::Checker);
// The size in the file's header, checked against the limits (no decoding).
bool readImageSize(const std::string& path, int& width, int& height, std::string& error);

bool readPng(const std::string& path, ImageBuffer& out, std::string& error);
bool writePng(const std::string& path, const ImageBuffer& image, std::string& error, PngMode mode = PngMode::Checker);
bool readExr(const std::string& path, ImageBuffer& out, std::string& error);
bool writeExr(const std::string& path, const ImageBuffer& image, std::string& error);

// Building blocks, also used by the fuzz targets: the whole file (limits
// checked), the size check, and decoding from memory.
bool readFileBytes(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);
bool checkImageSize(const std::string& path, long long width, long long height, std::string& error);
// The size in a PNG's or EXR's header (signature and limits checked).
bool headerSize(const std::string& path, const std::vector<unsigned char>& bytes, bool exr, int& width, int& height,
                std::string& error);
bool decodePng(const std::string& path, const std::vector<unsigned char>& bytes, ImageBuffer& out, std::string& error);
bool decodeExr(const std::string& path, const std::vector<unsigned char>& bytes, ImageBuffer& out, std::string& error);

// Lower-case extension without the dot ("" when none).
std::string fileExtension(const std::string& path);

}  // namespace ofxhost
