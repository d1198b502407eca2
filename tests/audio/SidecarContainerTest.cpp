/*
 * Checks the sidecar reader: files that open with the container magic are verified and decoded,
 * stored or masked and zlib-compressed, back to their JSON, while anything else is returned as it
 * is. Damaged, oversized or non-regular files fail with a specific message and an emptied output.
 * Damaged files are built by rewriting header fields of a freshly encoded container, with the CRC
 * recomputed where a case must get past that check to reach a later one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "AudioTestSupport.h"
#include "audio/AudioLimits.h"
#include "audio/SidecarContainer.h"

namespace {

const std::string JSON = R"({"format":"corvane_studio_audio_analysis","frames":[[0.5]]})";

// The header, as the edits below use it, is 32 bytes: format version at offset 4, mode at 6,
// payload length at 8, declared JSON size at 12 and the CRC32 of everything from offset 32 at 16;
// putU32 stores a field low byte first.
void putU32(std::vector<uint8_t>& file, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// zlib's CRC32 from a start value of 0 over the bytes from `from` to the end.
uint32_t crcOf(const std::vector<uint8_t>& file, size_t from) {
    return static_cast<uint32_t>(crc32(0L, file.data() + from, static_cast<uInt>(file.size() - from)));
}

// Header fields rewritten after encoding; the CRC is recomputed over
// everything after the header unless the case keeps the stored one.
struct Edit {
    std::string name;
    std::function<void(std::vector<uint8_t>&)> apply;
    bool fixCrc;
    std::string expectedError;  // empty: decodes back to JSON
};

class SidecarContainerTest : public AudioScratchTest {};

TEST_F(SidecarContainerTest, BothModesRoundTripAndPlainJsonPassesThrough) {
    for (uint8_t mode : {CAJ_MODE_STORED, CAJ_MODE_ZLIB_MASKED}) {
        const std::vector<uint8_t> file = encodeCajContainer(JSON, mode);
        ASSERT_TRUE(isCajMagic(file.data(), file.size()));
        EXPECT_EQ(file[6], mode);
        if (mode == CAJ_MODE_ZLIB_MASKED) {
            // The payload is masked: it is not a bare zlib stream.
            EXPECT_NE(file[32], 0x78);
        }
        std::string json, error;
        EXPECT_TRUE(decodeSidecarToJsonString(writeFile("m.corvane_audio", file), json, error)) << error;
        EXPECT_EQ(json, JSON);
    }
    std::string json, error;
    EXPECT_TRUE(decodeSidecarToJsonString(writeFile("plain.json", JSON), json, error));
    EXPECT_EQ(json, JSON);
    // Content shorter than the magic, or empty, is passed through as plain text.
    EXPECT_TRUE(decodeSidecarToJsonString(writeFile("short", "CAJ"), json, error));
    EXPECT_EQ(json, "CAJ");
    EXPECT_TRUE(decodeSidecarToJsonString(writeFile("empty", ""), json, error));
    EXPECT_EQ(json, "");
}

TEST_F(SidecarContainerTest, MaskMatchesTheKeyAndLittleEndianReads) {
    std::vector<uint8_t> bytes(20, 0);
    // Masking zeros yields the key bytes themselves, so only positions are compared here.
    xorInPlace(bytes.data(), bytes.size());
    EXPECT_EQ(bytes[0], 0x3c);
    EXPECT_EQ(bytes[15], 0x27);
    EXPECT_EQ(bytes[16], 0x3c);  // the key repeats every 16 bytes
    const uint8_t le[4] = {0x01, 0x02, 0x03, 0x84};
    EXPECT_EQ(readU16LE(le), 0x0201);
    EXPECT_EQ(readU32LE(le), 0x84030201u);
}

TEST_F(SidecarContainerTest, DamagedContainersAreRefusedWithTheirReason) {
    // In the near-2^32 case the needed size 0xFFFFFFF0 + 32 = 4294967312 is reported in full,
    // where a 32-bit sum would wrap to 16.
    const std::vector<Edit> edits = {
        {"too small", [](auto& f) { f.resize(31); }, false, "sidecar too small to contain CAJ1 header"},
        {"version 2 before anything else",
         [](auto& f) {
             // A version error must win over an impossible length and a zero CRC, so the version
             // is read before either.
             f[4] = 2;
             putU32(f, 8, 0xFFFFFFFFu);
             putU32(f, 16, 0);
         },
         false, "unsupported CAJ format_version 2"},
        {"truncated",
         [](auto& f) {
             f.resize(900);
             // A 1000-byte payload needs 32 + 1000 = 1032 bytes; the file has 900.
             putU32(f, 8, 1000);
         },
         false, "sidecar truncated: expected at least 1032 bytes, got 900"},
        {"length near 2^32 cannot wrap", [](auto& f) { putU32(f, 8, 0xFFFFFFF0u); }, false,
         "sidecar truncated: expected at least 4294967312 bytes, got "},
        {"flipped payload bit", [](auto& f) { f[40] ^= 0x10; }, false,
         "sidecar CRC32 mismatch (file corrupted or tampered)"},
        {"unknown mode", [](auto& f) { f[6] = 0xab; }, true, "unsupported CAJ mode 0xab"},
        {"declared size smaller than the stream",
         [](auto& f) { putU32(f, 12, static_cast<uint32_t>(JSON.size() - 1)); }, true, "mz_uncompress failed (rc=-5)"},
        {"declared size larger than the stream", [](auto& f) { putU32(f, 12, static_cast<uint32_t>(JSON.size() + 7)); },
         true,
         "inflate length mismatch: expected " + std::to_string(JSON.size() + 7) + ", got " +
             std::to_string(JSON.size())},
        {"declared size above the limit", [](auto& f) { putU32(f, 12, 0xFFFFFFFFu); }, true,
         "sidecar declares 4294967295 bytes of JSON, above the limit of"},
        {"stream cut short with a matching CRC",
         [](auto& f) {
             // Drops the last 6 stream bytes and shrinks the payload length to match, so only the
             // inflater can notice the cut.
             f.resize(f.size() - 6);
             putU32(f, 8, static_cast<uint32_t>(f.size() - 32));
         },
         true, "mz_uncompress failed (rc=-3)"},
        {"garbage stream with a matching CRC",
         [](auto& f) {
             // Replaces the whole payload with a byte pattern that is not a valid stream.
             for (size_t i = 32; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 37);
         },
         true, "mz_uncompress failed (rc=-3)"},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        std::vector<uint8_t> file = encodeCajContainer(JSON, CAJ_MODE_ZLIB_MASKED);
        if (edit.name == "truncated") file.resize(2000, 0);  // room to cut to 900 bytes
        edit.apply(file);
        if (edit.fixCrc) putU32(file, 16, crcOf(file, 32));
        // json starts non-empty to show that a failure clears it.
        std::string json = "stale", error;
        EXPECT_FALSE(decodeSidecarToJsonString(writeFile("bad.corvane_audio", file), json, error));
        // Prefix match, since some messages end with a size or limit not fixed here.
        EXPECT_EQ(error.rfind(edit.expectedError, 0), 0u) << error;
        EXPECT_TRUE(json.empty());
    }
}

TEST_F(SidecarContainerTest, StoredPayloadStopsAtItsLengthAndTrailingBytesAreIgnored) {
    std::vector<uint8_t> file = encodeCajContainer("{\"a\":1}", CAJ_MODE_STORED);
    // Keeps the header plus 5 payload bytes and sets length and CRC to them, then appends 3 bytes
    // that neither covers.
    file.resize(32 + 5);
    putU32(file, 8, 5);
    putU32(file, 16, crcOf(file, 32));
    file.insert(file.end(), {'x', 'y', 'z'});
    std::string json, error;
    ASSERT_TRUE(decodeSidecarToJsonString(writeFile("s.corvane_audio", file), json, error)) << error;
    // Exactly the first 5 bytes of the payload come back; the trailing xyz is ignored.
    EXPECT_EQ(json, "{\"a\":");
}

TEST_F(SidecarContainerTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    // A FIFO without a writer would block an ordinary open for good, in the
    // host's parameter-change or render action; a link to one likewise.
    const std::string fifo = (dir / "song.corvane_audio").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (dir / "link.corvane_audio").string();
    std::filesystem::create_symlink(fifo, link);
    const std::string missing = (dir / "missing.corvane_audio").string();
    const std::string big = (dir / "big.json").string();
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking to the limit and writing one byte makes a file one byte over it, 67108864 + 1,
        // without writing the rest.
        out.seekp(static_cast<std::streamoff>(AudioLimits::MAX_SIDECAR_FILE_BYTES));
        out.put('x');
    }
    struct Case {
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {missing, "could not open sidecar: " + missing},
        {fifo, "sidecar is not a regular file: " + fifo},
        {link, "sidecar is not a regular file: " + link},
        {dir.string(), "sidecar is not a regular file: " + dir.string()},
        {"/dev/zero", "sidecar is not a regular file: /dev/zero"},
        {big, "sidecar too large: more than 67108864 bytes: " + big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string json = "stale", error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(decodeSidecarToJsonString(c.path, json, error));
        // Each refusal comes before any blocking read, well within 2 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(json.empty());
    }
}

}  // namespace
