/*
 * Reads PNG and EXR files into bottom-up float RGBA ImageBuffers and writes them back. Every read
 * passes the same gates before any decoder runs: readFileBytes refuses non-regular or oversized
 * files, then pngHeaderSize or exrHeaderSize reads the size from the raw header bytes and hands it
 * to checkImageSize, so stb_image and tinyexr only see files whose announced size is within the
 * limits. decodePng, decodeExr and writeExr flip rows between the file's top-first order and the
 * buffer's bottom-up one. readImage, readImageSize and writeImage choose the format by the
 * lower-cased extension, not the contents.
 */
#include "host/ImageIO.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <tinyexr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace ofxhost {

// Only '/' separates directories, so "a.b/c" has no extension, "x.PNG" gives "png" and "x." gives
// "".
std::string fileExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

namespace {

bool hasPrefix(const std::vector<unsigned char>& bytes, const unsigned char* magic, size_t n) {
    return bytes.size() >= n && std::equal(magic, magic + n, bytes.begin());
}

const unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const unsigned char EXR_SIGNATURE[] = {0x76, 0x2f, 0x31, 0x01};

std::string cannotRead(const std::string& path, const std::string& why) {
    return "cannot read image '" + path + "': " + why;
}

}  // namespace

bool checkImageSize(const std::string& path, long long width, long long height, std::string& error) {
    // The comma expression sets error and returns false in one statement.
    if (width < 1 || height < 1) return error = cannotRead(path, "it has no pixels"), false;
    // Sides are tested before the product, so the pixel count is only formed from sides within
    // kMaxImageSide.
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
        error = cannotRead(path, "it is " + std::to_string(width) + "x" + std::to_string(height) +
                                     ", beyond the limits of " + std::to_string(kMaxImageSide) + " pixels a side and " +
                                     std::to_string(kMaxImagePixels) + " pixels");
        return false;
    }
    return true;
}

bool readFileBytes(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    std::error_code ec;
    // The error_code overloads do not throw; a missing or unreadable path ends here with the
    // system's message.
    const auto status = std::filesystem::status(path, ec);
    if (ec) return error = cannotRead(path, ec.message()), false;
    // Directories, devices and pipes are refused before their size is asked for.
    if (!std::filesystem::is_regular_file(status)) return error = cannotRead(path, "not a regular file"), false;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return error = cannotRead(path, ec.message()), false;
    // The limit is checked before the buffer is resized, so an oversized file allocates nothing.
    if (size > kMaxImageFileBytes)
        return error = cannotRead(path, "the file is larger than " + std::to_string(kMaxImageFileBytes) + " bytes"),
               false;
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<size_t>(size));
    // A file that shrinks after file_size reads short and reports a read error.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return error = cannotRead(path, "read error"), false;
    return true;
}

namespace {

uint32_t bigEndian32(const std::vector<unsigned char>& bytes, size_t at) {
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           uint32_t(bytes[at + 3]);
}

// Built unsigned and copied bit for bit, so a set top bit gives a negative value without signed
// overflow; FF FF FF FF reads as -1.
int32_t littleEndian32(const std::vector<unsigned char>& bytes, size_t at) {
    const uint32_t u = uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
                       (uint32_t(bytes[at + 3]) << 24);
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Every chunk up to IEND lies inside the file. The decoder reserves room
// for the image data a chunk announces before it reads it, so a few bytes
// claiming gigabytes would cost gigabytes.
bool pngChunksFit(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    // Each chunk after the 8-byte signature is a 4-byte length, 4-byte type, the data and a 4-byte
    // CRC, hence 12 + length.
    size_t at = sizeof PNG_SIGNATURE;
    // Fewer than 8 bytes left before IEND falls out of the loop to the "ends before its last
    // chunk" error.
    while (at + 8 <= bytes.size()) {
        const uint64_t length = bigEndian32(bytes, at);
        const std::string type(reinterpret_cast<const char*>(bytes.data()) + at + 4, 4);
        // length is 64-bit so the sum cannot wrap; e.g. a 13-byte IHDR at 8 ends at 33, which the
        // file must reach.
        if (length > 0x7FFFFFFFu || at + 12 + length > bytes.size()) {
            error = cannotRead(
                path, "its '" + type + "' chunk claims " + std::to_string(length) + " bytes, more than the file holds");
            return false;
        }
        at += 12 + static_cast<size_t>(length);
        if (type == "IEND") return true;
    }
    return error = cannotRead(path, "the PNG file ends before its last chunk"), false;
}

// The size in the file's header, checked against the limits; nothing is
// decoded yet.
bool pngHeaderSize(const std::string& path, const std::vector<unsigned char>& bytes, int& w, int& h,
                   std::string& error) {
    if (!hasPrefix(bytes, PNG_SIGNATURE, sizeof PNG_SIGNATURE))
        return error = cannotRead(path, "not a PNG file"), false;
    // The first chunk is IHDR: length, type, then width and height as
    // big-endian 32-bit numbers.
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return error = cannotRead(path, "the PNG header is missing"), false;
    // Read unsigned and widened, so a field above 2^31 reaches the limits as a large positive
    // size.
    const long long width = bigEndian32(bytes, 16), height = bigEndian32(bytes, 20);
    if (!checkImageSize(path, width, height, error) || !pngChunksFit(path, bytes, error)) return false;
    // Both are at least 1 and their product at most kMaxImagePixels, so each fits in int.
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    return true;
}

// Coordinates of a data window further from 0 than this are refused: the
// EXR reader adds to them in int and would overflow.
constexpr long long kMaxExrCoordinate = 1ll << 30;

// The "dataWindow" attribute of a single-part EXR header, read here in 64
// bits before the EXR reader computes anything from it. Attributes are
// name\0 type\0 size value, up to an empty name.
bool exrDataWindow(const std::string& path, const std::vector<unsigned char>& bytes, long long window[4],
                   std::string& error) {
    size_t at = 8;  // magic number and version field
    // Reads a NUL-terminated string at at and moves past the NUL; with no NUL before the end it
    // fails, and an at beyond the file is clamped so it finds nothing.
    const auto text = [&](std::string& out) {
        const auto end =
            std::find(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())), bytes.end(), 0);
        if (end == bytes.end()) return false;
        out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
        at = static_cast<size_t>(end - bytes.begin()) + 1;
        return true;
    };
    while (true) {
        std::string name, type;
        if (!text(name)) break;
        // An empty name ends the attribute list, so the header had no dataWindow.
        if (name.empty()) return error = cannotRead(path, "the EXR header has no data window"), false;
        // A missing type terminator or fewer than 4 size bytes means the header is truncated.
        if (!text(type) || at + 4 > bytes.size()) break;
        const int32_t size = littleEndian32(bytes, at);
        at += 4;
        // A negative size, or one running past the file, is treated as truncation too.
        if (size < 0 || at + static_cast<size_t>(size) > bytes.size()) break;
        if (name == "dataWindow") {
            if (type != "box2i" || size != 16) return error = cannotRead(path, "its data window is not a box2i"), false;
            // The four values are xMin, yMin, xMax, yMax as signed 32-bit numbers, widened to long
            // long.
            for (int i = 0; i < 4; ++i) window[i] = littleEndian32(bytes, at + 4 * static_cast<size_t>(i));
            return true;
        }
        at += static_cast<size_t>(size);
    }
    return error = cannotRead(path, "the EXR header is cut short"), false;
}

bool exrHeaderSize(const std::string& path, const std::vector<unsigned char>& bytes, int& w, int& h,
                   std::string& error) {
    if (!hasPrefix(bytes, EXR_SIGNATURE, sizeof EXR_SIGNATURE))
        return error = cannotRead(path, "not an EXR file"), false;
    EXRVersion version;
    if (ParseEXRVersionFromMemory(&version, bytes.data(), bytes.size()) != TINYEXR_SUCCESS)
        return error = cannotRead(path, "bad EXR version field"), false;
    // Multipart and deep files are refused before the attributes are read.
    if (version.multipart || version.non_image)
        return error = cannotRead(path, "multi-part and deep EXR files are not supported"), false;
    long long window[4] = {0, 0, 0, 0};
    if (!exrDataWindow(path, bytes, window, error)) return false;
    // Bounds are inclusive, so (0,0)-(1919,1079) is 1920x1080; in 64 bits an xMax below xMin gives
    // a width of 0 or less, which checkImageSize refuses.
    const long long w64 = window[2] - window[0] + 1;
    const long long h64 = window[3] - window[1] + 1;
    if (!checkImageSize(path, w64, h64, error)) return false;
    // A small window far from 0 passes the size check, so each corner is bounded too:
    // (2^31-10,0)-(2^31-1,9) is 10x10 but refused here.
    for (const long long c : window) {
        if (c < -kMaxExrCoordinate || c > kMaxExrCoordinate) {
            error = cannotRead(path, "its data window (" + std::to_string(window[0]) + "," + std::to_string(window[1]) +
                                         ")-(" + std::to_string(window[2]) + "," + std::to_string(window[3]) +
                                         ") lies beyond " + std::to_string(kMaxExrCoordinate) + " pixels from 0");
            return false;
        }
    }
    // Only now does tinyexr parse the full header; it is freed at once because only success
    // matters.
    EXRHeader header;
    InitEXRHeader(&header);
    const char* err = nullptr;
    const bool parsed =
        ParseEXRHeaderFromMemory(&header, &version, bytes.data(), bytes.size(), &err) == TINYEXR_SUCCESS;
    FreeEXRHeader(&header);
    if (!parsed) {
        error = cannotRead(path, err ? err : "bad EXR header");
        // The message is copied into error before tinyexr's copy is freed.
        if (err) FreeEXRErrorMessage(err);
        return false;
    }
    w = static_cast<int>(w64);
    h = static_cast<int>(h64);
    return true;
}

}  // namespace

bool headerSize(const std::string& path, const std::vector<unsigned char>& bytes, bool exr, int& width, int& height,
                std::string& error) {
    return exr ? exrHeaderSize(path, bytes, width, height, error) : pngHeaderSize(path, bytes, width, height, error);
}

bool decodePng(const std::string& path, const std::vector<unsigned char>& bytes, ImageBuffer& out, std::string& error) {
    int w = 0, h = 0, n = 0;
    if (!pngHeaderSize(path, bytes, w, h, error)) return false;
    // stb decodes to 4 channels whatever the file holds, writing the decoded size back into w and
    // h and the file's own channel count into n.
    unsigned char* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!data) return error = cannotRead(path, stbi_failure_reason() ? stbi_failure_reason() : "unknown error"), false;
    out = ImageBuffer(w, h);
    for (int y = 0; y < h; ++y) {
        // stb's rows run top first, so with h 4 buffer row 0, the bottom, takes decoded row 3.
        const unsigned char* src = data + static_cast<size_t>(h - 1 - y) * w * 4;
        float* dst = out.row(y);
        // 8-bit values become 0..1 by /255, with no other conversion.
        for (size_t i = 0; i < static_cast<size_t>(w) * 4; ++i) dst[i] = src[i] / 255.0f;
    }
    stbi_image_free(data);
    return true;
}

bool decodeExr(const std::string& path, const std::vector<unsigned char>& bytes, ImageBuffer& out, std::string& error) {
    int w = 0, h = 0;
    if (!exrHeaderSize(path, bytes, w, h, error)) return false;
    float* rgba = nullptr;
    const char* err = nullptr;
    int iw = 0, ih = 0;
    // LoadEXRFromMemory parses the bytes again itself and returns RGBA floats, top row first.
    if (LoadEXRFromMemory(&rgba, &iw, &ih, bytes.data(), bytes.size(), &err) != TINYEXR_SUCCESS) {
        error = cannotRead(path, err ? err : "unknown error");
        if (err) FreeEXRErrorMessage(err);
        return false;
    }
    // The copy below reads w*h*4 floats, so a decoded size other than the checked one is refused.
    if (iw != w || ih != h) {
        std::free(rgba);
        return error = cannotRead(path, "the decoded size differs from the header's"), false;
    }
    out = ImageBuffer(w, h);
    for (int y = 0; y < h; ++y) {
        // Flipped as for PNG: buffer row y takes row h-1-y of the decoded data.
        const float* src = rgba + static_cast<size_t>(h - 1 - y) * w * 4;
        std::copy(src, src + static_cast<size_t>(w) * 4, out.row(y));
    }
    std::free(rgba);
    return true;
}

bool readPng(const std::string& path, ImageBuffer& out, std::string& error) {
    std::vector<unsigned char> bytes;
    return readFileBytes(path, bytes, error) && decodePng(path, bytes, out, error);
}

bool writePng(const std::string& path, const ImageBuffer& image, std::string& error, PngMode mode) {
    const int w = image.width(), h = image.height();
    int channels = 0;
    // pngBytes sets channels for the mode, and the row stride given to stb is w*channels bytes.
    const std::vector<unsigned char> bytes = pngBytes(image, mode, channels);
    if (!stbi_write_png(path.c_str(), w, h, channels, bytes.data(), w * channels)) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

bool readExr(const std::string& path, ImageBuffer& out, std::string& error) {
    std::vector<unsigned char> bytes;
    return readFileBytes(path, bytes, error) && decodeExr(path, bytes, out, error);
}

bool writeExr(const std::string& path, const ImageBuffer& image, std::string& error) {
    const int w = image.width(), h = image.height();
    std::vector<float> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // File rows run top first, so output row y comes from buffer row h-1-y.
        const float* src = image.row(h - 1 - y);
        std::copy(src, src + static_cast<size_t>(w) * 4, rgba.data() + static_cast<size_t>(y) * w * 4);
    }
    const char* err = nullptr;
    // The 0 is tinyexr's save_as_fp16 flag, so channels are written as 32-bit floats.
    if (SaveEXR(rgba.data(), w, h, 4, 0, path.c_str(), &err) != TINYEXR_SUCCESS) {
        error = "cannot write '" + path + "': " + (err ? err : "unknown error");
        if (err) FreeEXRErrorMessage(err);
        return false;
    }
    return true;
}

bool readImage(const std::string& path, ImageBuffer& out, std::string& error) {
    const std::string ext = fileExtension(path);
    // The extension alone picks the reader; a PNG named .exr then fails the EXR signature check.
    if (ext == "exr") return readExr(path, out, error);
    if (ext == "png") return readPng(path, out, error);
    error = "unsupported image file '" + path + "' (use .exr or .png)";
    return false;
}

bool readImageSize(const std::string& path, int& width, int& height, std::string& error) {
    const std::string ext = fileExtension(path);
    if (ext != "exr" && ext != "png") return error = "unsupported image file '" + path + "' (use .exr or .png)", false;
    std::vector<unsigned char> bytes;
    if (!readFileBytes(path, bytes, error)) return false;
    // The whole file is read but only headerSize's checks run; nothing is decoded.
    return headerSize(path, bytes, ext == "exr", width, height, error);
}

bool writeImage(const std::string& path, const ImageBuffer& image, std::string& error, PngMode pngMode) {
    const std::string ext = fileExtension(path);
    if (ext == "exr") return writeExr(path, image, error);
    if (ext == "png") return writePng(path, image, error, pngMode);
    error = "unsupported output file '" + path + "' (use .exr or .png)";
    return false;
}

}  // namespace ofxhost
