// Parameter blocks: every byte of a fresh block, the fixed reserved words,
// and appending sources up to the capacity.
// (Sizes and field offsets are compile-time checks in the header.)

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <new>

#include "gpu/KernelParameters.h"

namespace {

// Copies the block's object representation out with memcpy and checks every byte, padding
// included, so both a field and a padding byte that hold a value show up as non-zero.
template <class Block>
bool allBytesZero(const Block& block) {
    unsigned char bytes[sizeof(Block)];
    std::memcpy(bytes, &block, sizeof(Block));
    for (unsigned char b : bytes)
        if (b != 0) return false;
    return true;
}

// Value-initialises a block in memory that held garbage before.
template <class Block>
bool freshBlockIsZero() {
    alignas(Block) unsigned char storage[sizeof(Block)];
    // The storage is filled with a non-zero pattern first, so any byte the value-initialisation
    // below does not write keeps that pattern and makes allBytesZero fail instead of passing by
    // chance.
    std::memset(storage, 0xA5, sizeof storage);
    Block* block = new (storage) Block{};
    return allBytesZero(*block);
}

template <class T, class Block>
T readAt(const Block& block, std::size_t offset) {
    // Reads a T at a raw byte offset through memcpy, so offsets need not be aligned for T and no
    // pointer of another type is dereferenced.
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof(T));
    return value;
}

TEST(KernelParameters, FreshBlocksAreZeroInEveryByte) {
    EXPECT_TRUE(freshBlockIsZero<SystemParameters>());
    EXPECT_TRUE(freshBlockIsZero<PipelineParameters>());
    EXPECT_TRUE(freshBlockIsZero<SourceConnections>());
    EXPECT_TRUE(freshBlockIsZero<AnimatedParameters>());
    EXPECT_TRUE(freshBlockIsZero<BundledResources>());
    EXPECT_TRUE(freshBlockIsZero<DeviceBuffers>());
}

TEST(KernelParameters, SystemBlockIsZeroExceptTheFixedReservedWords) {
    const SystemParameters p = makeSystemParameters();
    const std::map<std::size_t, std::uint32_t> fixed = {
        {20, 0x42C80000u},                                              // 100.0f
        {112, 32u},         {116, 32u}, {120, 3u}, {128, 0x3F800000u},  // 1.0f
        {160, 0xFFFFFFFFu},                                             // -1
        {164, 0xFFFFFFFFu},
    };
    // Walks the whole block in 4-byte words; any offset missing from `fixed` must read 0, so a new
    // non-zero default anywhere in makeSystemParameters fails here and names its offset.
    for (std::size_t offset = 0; offset < sizeof(p); offset += 4) {
        const auto it = fixed.find(offset);
        EXPECT_EQ(readAt<std::uint32_t>(p, offset), it == fixed.end() ? 0u : it->second) << "offset " << offset;
    }
}

TEST(KernelParameters, AddExternalInputFillsTheEntryAndIgnoresASeventeenthSource) {
    SourceConnections block{};
    static const char* const names[16] = {
        "Source", "Matte", "Aux2", "effectOutput", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    // Fills all 16 slots with even indices connected, so entry 0 reads 1 and entry 5 reads 0 at
    // their connected byte.
    for (int i = 0; i < 16; ++i) block.addExternalInput(0x100 + i, i % 2 == 0, names[i], 1, 2, 0, 0, 4);
    ASSERT_EQ(block.sourceCount, 16);

    // Entries start at the block's first byte, so entry 5 is at 5 * sizeof(SourceEntry), and entry
    // 0's connected flag is at offset 8.
    const std::size_t entry5 = 5 * sizeof(SourceEntry);
    EXPECT_EQ(readAt<std::uint64_t>(block, entry5), 0x105u);
    EXPECT_EQ(readAt<std::uint8_t>(block, entry5 + 8), 0u);
    EXPECT_EQ(readAt<const char*>(block, entry5 + 16), names[5]);
    EXPECT_EQ(readAt<std::int32_t>(block, entry5 + 24), 1);
    EXPECT_EQ(readAt<std::int32_t>(block, entry5 + 28), 2);
    EXPECT_EQ(readAt<std::uint8_t>(block, entry5 + 32), 0u);
    // No argument passed -1, so addExternalInput sets this word itself.
    EXPECT_EQ(readAt<std::int32_t>(block, entry5 + 36), -1);
    EXPECT_EQ(readAt<std::int32_t>(block, entry5 + 40), 0);
    EXPECT_EQ(readAt<std::int32_t>(block, entry5 + 44), 0);
    EXPECT_EQ(readAt<std::int32_t>(block, entry5 + 48), 4);
    EXPECT_EQ(readAt<std::uint8_t>(block, 8), 1u);  // entry 0 connected

    // Snapshots every byte, so the seventeenth call is shown to change nothing at all, not just to
    // leave sourceCount at 16.
    unsigned char before[sizeof(SourceConnections)];
    std::memcpy(before, &block, sizeof before);
    block.addExternalInput(0x999, true, "seventeenth", 0, 0, 0, 0, 4);
    EXPECT_EQ(std::memcmp(before, &block, sizeof before), 0);
    EXPECT_EQ(block.sourceCount, 16);
}

}  // namespace
