#pragma once
// The analysis sidecar: either plain JSON text or a 32-byte "CAJ1" header
// followed by the JSON, stored as is (mode 0) or XOR-masked and
// zlib-compressed (mode 1). All integers are little-endian.
//
//   offset  size  field
//        0     4  magic "CAJ1"
//        4     2  format_version (1)
//        6     1  mode (0 stored, 1 masked zlib stream)
//        8     4  payload length
//       12     4  uncompressed length (mode 1)
//       16     4  CRC-32 of the payload as stored
//       32     -  payload
//
// Reading never throws: every failure is a false result and a message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t CAJ_HEADER_SIZE = 32;
constexpr uint8_t CAJ_MODE_STORED = 0;
constexpr uint8_t CAJ_MODE_ZLIB_MASKED = 1;

// The 16-byte mask applied to a mode-1 payload before inflation.
extern const uint8_t kObscureKey[16];

// Reads a sidecar (container or plain JSON) into JSON text. Clears both
// outputs first; on failure jsonOut stays empty and errorOut says why.
bool decodeSidecarToJsonString(const std::string& path, std::string& jsonOut, std::string& errorOut);

// Whole file into bytes; files above the size limit are refused unread.
bool readEntireFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorOut);
// True when there are more than 3 bytes and the first four are "CAJ1".
bool isCajMagic(const uint8_t* data, size_t length);
// Decodes a complete container (header included) into JSON text.
bool decodeCajPayload(const std::vector<uint8_t>& file, std::string& jsonOut, std::string& errorOut);
// Byte i is XORed with kObscureKey[i mod 16].
void xorInPlace(uint8_t* data, size_t length);
uint16_t readU16LE(const uint8_t* p);
uint32_t readU32LE(const uint8_t* p);

// Builds a container around JSON text (the analysis tool's writer; tests use
// it for fixtures). Mode 1 compresses at the best level.
std::vector<uint8_t> encodeCajContainer(const std::string& json, uint8_t mode);
