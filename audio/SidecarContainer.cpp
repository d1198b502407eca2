/*
 * Reads and writes the analysis sidecar, which is either plain JSON or a CAJ1 container.
 * decodeSidecarToJsonString reads the whole file under a byte limit and returns it unchanged when
 * it lacks the magic. Otherwise decodeCajPayload checks the version, the declared payload length
 * and a CRC-32 of the payload, then either copies the payload (stored mode) or unmasks it with the
 * repeating key and inflates it to exactly the declared length. encodeCajContainer builds the same
 * layout in reverse: compress, mask, then write the header and append the payload. The CRC covers
 * the payload as stored, after masking, so a decoder can check it before unmasking.
 */
#include "audio/SidecarContainer.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/AudioLimits.h"
#include "core/RegularFileOpening.h"

// The same 16 bytes mask on encode and unmask on decode. Changing any of them leaves old masked
// sidecars passing the CRC but failing to inflate.
const uint8_t kObscureKey[16] = {0x3c, 0x9d, 0x05, 0xf1, 0xa6, 0xe2, 0x7b, 0x48,
                                 0xd0, 0xf4, 0x19, 0x6a, 0xc3, 0x5b, 0x8e, 0x27};

namespace {

constexpr uint8_t CAJ_MAGIC[4] = {'C', 'A', 'J', '1'};
// Decoding rejects every other value, and encoding always writes this one.
constexpr uint16_t CAJ_FORMAT_VERSION = 1;

void writeU16LE(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void writeU32LE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Runs over the buffer in pieces that fit zlib's uInt length, chaining the running CRC. The result
// equals one call over the whole buffer.
uint32_t crc32Of(const uint8_t* data, size_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most uInt bytes per call.
    while (length > 0) {
        // For example, 3 GiB is fed as three 1 GiB pieces.
        const uInt chunk = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        crc = crc32(crc, data, chunk);
        data += chunk;
        length -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// Inflates a zlib stream into exactly `expected` bytes. The output grows with
// what the stream really produces, so a small file that claims a huge size
// costs no memory. Status codes follow zlib's one-shot uncompress: Z_BUF_ERROR
// when the stream holds more than `expected` bytes, Z_DATA_ERROR when it is
// corrupt or cut short. `produced` is the number of bytes the stream held.
int inflateExactly(const uint8_t* in, size_t inLength, uint64_t expected, std::string& out, uint64_t& produced) {
    produced = 0;
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return Z_MEM_ERROR;
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);

    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(inLength);  // bounded by the file size limit
    // Output grows by at most 1 MiB per pass, so memory follows what the stream actually yields
    // rather than the declared size.
    constexpr uint64_t CHUNK = 1u << 20;
    int rc = Z_OK;
    while (true) {
        // With all expected bytes written, a one-byte probe buffer tells the cases apart. A proper
        // end returns Z_STREAM_END and leaves the probe unused. Extra data fills the probe and is
        // reported as expected + 1 bytes. An expected size of 0 goes straight to this branch.
        if (produced == expected) {
            // Room is used up: the stream must end here.
            uint8_t probe = 0;
            zs.next_out = &probe;
            zs.avail_out = 1;
            rc = inflate(&zs, Z_NO_FLUSH);
            if (zs.avail_out == 0) {
                produced += 1;
                return Z_BUF_ERROR;
            }
        } else {
            const uint64_t room = std::min<uint64_t>(expected - produced, CHUNK);
            out.resize(static_cast<size_t>(produced + room));
            zs.next_out = reinterpret_cast<Bytef*>(&out[static_cast<size_t>(produced)]);
            zs.avail_out = static_cast<uInt>(room);
            rc = inflate(&zs, Z_NO_FLUSH);
            // Only the bytes inflate actually wrote are counted, and the resize trims the unused
            // tail of the room.
            produced += room - zs.avail_out;
            out.resize(static_cast<size_t>(produced));
        }
        if (rc == Z_STREAM_END) return Z_OK;
        if (rc == Z_NEED_DICT) return Z_DATA_ERROR;
        if (rc == Z_BUF_ERROR)  // no progress possible: the input ended early
            return Z_DATA_ERROR;
        if (rc != Z_OK) return rc;
        // All input is consumed, room remains and the stream has not ended, so the data is cut
        // short. Without this check the next pass would hit the same case as Z_BUF_ERROR.
        if (zs.avail_in == 0 && produced < expected && zs.avail_out != 0) return Z_DATA_ERROR;
    }
}

}  // namespace

uint16_t readU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t readU32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The key position follows the byte's offset from the buffer start, so applying it twice restores
// the data. It must be applied to the whole payload from its first byte. For example, byte 17 uses
// key byte 1.
void xorInPlace(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) data[i] ^= kObscureKey[i % sizeof(kObscureKey)];
}

// At least four bytes are needed. A null or shorter buffer counts as plain JSON.
bool isCajMagic(const uint8_t* data, size_t length) {
    return data != nullptr && length > 3 && std::memcmp(data, CAJ_MAGIC, sizeof(CAJ_MAGIC)) == 0;
}

// The limit is checked twice: once against the size reported at open, and again as each chunk
// arrives. On any failure bytes is left empty.
bool readEntireFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorOut) {
    bytes.clear();
    // A FIFO (or a link to one) in the analysis' place must never stall the
    // host.
    const RegularFile file = openRegularFileForReading(path);
    if (file.failure == RegularFileOpenFailure::CannotOpen) {
        errorOut = "could not open sidecar: " + path;
        return false;
    }
    if (file.failure == RegularFileOpenFailure::NotRegularFile) {
        errorOut = "sidecar is not a regular file: " + path;
        return false;
    }
    if (static_cast<uint64_t>(file.size) > AudioLimits::MAX_SIDECAR_FILE_BYTES) {
        errorOut =
            "sidecar too large: more than " + std::to_string(AudioLimits::MAX_SIDECAR_FILE_BYTES) + " bytes: " + path;
        return false;
    }
    // The size from fstat is only a hint: the file may grow while it is read,
    // and the limit must hold whatever arrives.
    bytes.reserve(static_cast<size_t>(file.size));
    uint8_t chunk[64 * 1024];
    while (true) {
        const ssize_t n = read(file.fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            errorOut = "read error on sidecar: " + path;
            return false;
        }
        if (n == 0) return true;
        // With a limit of L, a file already holding L - 10 bytes fails as soon as a read returns
        // 11 more.
        if (bytes.size() + static_cast<size_t>(n) > AudioLimits::MAX_SIDECAR_FILE_BYTES) {
            bytes.clear();
            bytes.shrink_to_fit();
            errorOut = "sidecar too large: more than " + std::to_string(AudioLimits::MAX_SIDECAR_FILE_BYTES) +
                       " bytes: " + path;
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// The payload must start right after the header. Bytes beyond header plus payloadLength are not
// examined.
bool decodeCajPayload(const std::vector<uint8_t>& file, std::string& jsonOut, std::string& errorOut) {
    jsonOut.clear();
    if (file.size() < CAJ_HEADER_SIZE) {
        errorOut = "sidecar too small to contain CAJ1 header";
        return false;
    }
    const uint8_t* header = file.data();
    const uint16_t version = readU16LE(header + 4);
    if (version != CAJ_FORMAT_VERSION) {
        errorOut = "unsupported CAJ format_version " + std::to_string(version);
        return false;
    }
    const uint8_t mode = header[6];
    // 64-bit sums: a length near 2^32 must not wrap past the check.
    const uint64_t payloadLength = readU32LE(header + 8);
    const uint64_t uncompressedLength = readU32LE(header + 12);
    const uint32_t storedCrc = readU32LE(header + 16);
    const uint64_t needed = payloadLength + CAJ_HEADER_SIZE;
    if (static_cast<uint64_t>(file.size()) < needed) {
        errorOut = "sidecar truncated: expected at least " + std::to_string(needed) + " bytes, got " +
                   std::to_string(file.size());
        return false;
    }
    const uint8_t* payload = header + CAJ_HEADER_SIZE;
    const size_t length = static_cast<size_t>(payloadLength);
    // The CRC is checked before the mode, so a file with an unknown mode is only reported as
    // unsupported when its CRC matches.
    if (crc32Of(payload, length) != storedCrc) {
        errorOut = "sidecar CRC32 mismatch (file corrupted or tampered)";
        return false;
    }
    if (mode == CAJ_MODE_STORED) {
        jsonOut.assign(reinterpret_cast<const char*>(payload), length);
        return true;
    }
    if (mode == CAJ_MODE_ZLIB_MASKED) {
        // The declared size is checked before any work, and inflateExactly then holds the output
        // to it.
        if (uncompressedLength > AudioLimits::MAX_JSON_BYTES) {
            errorOut = "sidecar declares " + std::to_string(uncompressedLength) +
                       " bytes of JSON, above the limit of " + std::to_string(AudioLimits::MAX_JSON_BYTES);
            return false;
        }
        std::vector<uint8_t> unmasked(payload, payload + length);
        xorInPlace(unmasked.data(), unmasked.size());
        std::string text;
        uint64_t produced = 0;
        const int rc = inflateExactly(unmasked.data(), unmasked.size(), uncompressedLength, text, produced);
        if (rc != Z_OK) {
            errorOut = "mz_uncompress failed (rc=" + std::to_string(rc) + ")";
            return false;
        }
        // inflateExactly returns Z_OK on a stream that ended early, so a shorter result is caught
        // here.
        if (produced != uncompressedLength) {
            errorOut = "inflate length mismatch: expected " + std::to_string(uncompressedLength) + ", got " +
                       std::to_string(produced);
            return false;
        }
        jsonOut = std::move(text);
        return true;
    }
    // The mode is one byte, so at most two hex digits plus NUL are written.
    char hex[8];
    std::snprintf(hex, sizeof(hex), "%x", static_cast<unsigned>(mode));
    errorOut = std::string("unsupported CAJ mode 0x") + hex;
    return false;
}

bool decodeSidecarToJsonString(const std::string& path, std::string& jsonOut, std::string& errorOut) {
    jsonOut.clear();
    errorOut.clear();
    std::vector<uint8_t> bytes;
    if (!readEntireFile(path, bytes, errorOut)) return false;
    if (!isCajMagic(bytes.data(), bytes.size())) {
        // Plain JSON obeys the same size limit as inflated JSON.
        if (bytes.size() > AudioLimits::MAX_JSON_BYTES) {
            errorOut = "sidecar JSON above the limit of " + std::to_string(AudioLimits::MAX_JSON_BYTES) + " bytes";
            return false;
        }
        jsonOut.assign(bytes.begin(), bytes.end());
        return true;
    }
    return decodeCajPayload(bytes, jsonOut, errorOut);
}

// Returns an empty vector when compression fails. In stored mode the uncompressed-length field is
// written as 0, and the decoder does not read it for that mode.
std::vector<uint8_t> encodeCajContainer(const std::string& json, uint8_t mode) {
    std::vector<uint8_t> payload;
    if (mode == CAJ_MODE_ZLIB_MASKED) {
        uLongf bound = compressBound(static_cast<uLong>(json.size()));
        payload.resize(bound);
        if (compress2(payload.data(), &bound, reinterpret_cast<const Bytef*>(json.data()),
                      static_cast<uLong>(json.size()), Z_BEST_COMPRESSION) != Z_OK)
            return {};
        payload.resize(bound);
        xorInPlace(payload.data(), payload.size());
    } else {
        payload.assign(json.begin(), json.end());
    }
    std::vector<uint8_t> file(CAJ_HEADER_SIZE, 0);
    std::memcpy(file.data(), CAJ_MAGIC, sizeof(CAJ_MAGIC));
    writeU16LE(file.data() + 4, CAJ_FORMAT_VERSION);
    file[6] = mode;
    writeU32LE(file.data() + 8, static_cast<uint32_t>(payload.size()));
    writeU32LE(file.data() + 12, static_cast<uint32_t>(mode == CAJ_MODE_ZLIB_MASKED ? json.size() : 0));
    writeU32LE(file.data() + 16, crc32Of(payload.data(), payload.size()));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}
