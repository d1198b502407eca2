// The instance's render state parts, each on its own: failure notices,
// input textures, accumulation history rules and allocation, device buffers.

#include <stdexcept>
#include <string>
#include <vector>

#include <cuda_cpu_testing.h>

#include <gtest/gtest.h>

#include "effect/AccumulationHistory.h"
#include "effect/DeviceBufferSet.h"
#include "effect/InputTextures.h"
#include "effect/RenderFailureNotices.h"

namespace {

using Def = XMLEffectDefinition;

// Runs once with show saying its message persists and once saying it does not; the repeated "a" is
// not told again.
TEST(RenderFailureNotices, EachReasonIsToldOnceUntilAGoodFrameClearsAPersistentMessage) {
    for (bool persistent : {true, false}) {
        RenderFailureNotices notices;
        std::vector<std::string> told;
        int cleared = 0;
        // show's return value says whether the message stays up until cleared, which decides
        // whether afterGoodFrame later calls the clear callback.
        auto show = [&](const std::string& reason) {
            told.push_back(reason);
            return persistent;
        };
        notices.report("a", show);
        notices.report("a", show);
        notices.report("b", show);
        EXPECT_EQ(told, (std::vector<std::string>{"a", "b"})) << persistent;
        // The first good frame without a warning clears a persistent message; the second finds
        // nothing to clear.
        notices.afterGoodFrame("", show, [&] { ++cleared; });
        notices.afterGoodFrame("", show, [&] { ++cleared; });
        notices.report("a", show);
        // A persistent message is cleared once and its reason may come back;
        // one-off messages are never cleared nor repeated.
        EXPECT_EQ(cleared, persistent ? 1 : 0);
        // Persistent: a, b, then a again after the clear, three in all; one-off: the last a is
        // swallowed, two in all.
        EXPECT_EQ(told.size(), persistent ? 3u : 2u);
    }
}

// Good frames that rendered less than asked carry a warning: told once while
// it stays the same, told anew when it changes or comes back after a frame
// without one, and cleared by the first frame without one.
TEST(RenderFailureNotices, AWarningIsToldOnceWhileItLastsAndClearedAfter) {
    RenderFailureNotices notices;
    std::vector<std::string> told;
    int cleared = 0;
    auto show = [&](const std::string& text) {
        told.push_back(text);
        return true;
    };
    auto clear = [&] { ++cleared; };
    notices.afterGoodFrame("capped", show, clear);
    notices.afterGoodFrame("capped", show, clear);
    EXPECT_EQ(told, (std::vector<std::string>{"capped"}));
    // A changed warning is told at once, with no clear in between.
    notices.afterGoodFrame("capped more", show, clear);
    notices.afterGoodFrame("", show, clear);
    // Only the first warning-free frame clears, so cleared stays 1.
    notices.afterGoodFrame("", show, clear);
    EXPECT_EQ(cleared, 1);
    // capped returns after a warning-free frame, so it is told anew.
    notices.afterGoodFrame("capped", show, clear);
    notices.report("failed", show);
    notices.afterGoodFrame("capped", show, clear);  // the failure replaced it: told again
    EXPECT_EQ(told, (std::vector<std::string>{"capped", "capped more", "capped", "failed", "capped"}));
    // The failure replaced the warning without calling clear.
    EXPECT_EQ(cleared, 1);
}

TEST(InputTextures, ARecordIsReplacedWholeAndAFailedCreateLeavesNone) {
    // Enough RGBA floats for the largest shape below (4×4). Pitches are in bytes, 16 per pixel, so
    // 2 * 16 is one row of two pixels.
    const std::vector<float> pixels(4 * 4 * 4, 0.5f);
    const cuda_cpu::LiveCounts before = cuda_cpu::liveCounts();
    {
        InputTextures textures;
        InputTextures::Record record;
        EXPECT_FALSE(textures.find("Source", record));
        ASSERT_TRUE(textures.create("Source", 2, 2, pixels.data(), 2 * 16, nullptr));
        ASSERT_TRUE(textures.find("Source", record));
        EXPECT_NE(record.array, nullptr);
        EXPECT_NE(record.texture, 0u);
        EXPECT_FALSE(record.zeroCopy);  // host pixels are always copied
        EXPECT_TRUE(textures.update("Source", pixels.data(), 2 * 16, nullptr));
        EXPECT_FALSE(textures.update("Source", pixels.data(), 16, nullptr));  // rows shorter than the width
        EXPECT_FALSE(textures.update("Other", pixels.data(), 2 * 16, nullptr));

        // A new size replaces the record; the old array goes with it.
        ASSERT_TRUE(textures.create("Source", 4, 1, pixels.data(), 4 * 16, nullptr));
        ASSERT_TRUE(textures.find("Source", record));
        EXPECT_EQ(record.width, 4);
        // One array is live for the name: the 2×2 array was freed when the 4×1 record replaced it.
        EXPECT_EQ(cuda_cpu::liveCounts().arrays, before.arrays + 1);

        // The next texture-object creation fails. The failed create removes the existing 4×1
        // record as well and frees every array it held.
        ASSERT_TRUE(cuda_cpu::injectFault("cudaCreateTextureObject", 1, cudaErrorMemoryAllocation));
        EXPECT_FALSE(textures.create("Source", 2, 2, pixels.data(), 2 * 16, nullptr));
        cuda_cpu::clearFaults();
        EXPECT_FALSE(textures.find("Source", record));
        EXPECT_EQ(cuda_cpu::liveCounts().arrays, before.arrays);
    }
    // Leaving the scope releases every texture the object still owned.
    EXPECT_EQ(cuda_cpu::liveCounts().textures, before.textures);
}

// The texel an array texture holds at (0, 0), read back through its array.
float firstTexel(const InputTextures& textures, const std::string& name) {
    // Copies the first RGBA texel (16 bytes, one row of one pixel) to the host; -1 marks a missing
    // record or a failed copy, a value no test pixel uses.
    InputTextures::Record record;
    float texel[4] = {-1, -1, -1, -1};
    if (!textures.find(name, record) ||
        cudaMemcpy2DFromArray(texel, 16, record.array, 0, 0, 16, 1, cudaMemcpyDeviceToHost) != cudaSuccess)
        return -1.0f;
    return texel[0];
}

TEST(InputTextures, PixelsGoInWhenAPassReadsThemAndOnlyThenOnlyOnce) {
    std::vector<float> frame1(2 * 2 * 4, 0.25f);
    std::vector<float> frame2(2 * 2 * 4, 0.75f);
    InputTextures textures;
    ASSERT_TRUE(textures.create("Source", 2, 2, frame1.data(), 2 * 16, nullptr));  // copied at once
    // Upload::WhenRead records the pixels as pending instead of copying them now.
    ASSERT_TRUE(textures.create("Matte", 2, 2, frame1.data(), 2 * 16, nullptr, InputTextures::Upload::WhenRead));
    InputTextures::Record source, matte;
    ASSERT_TRUE(textures.find("Source", source));
    ASSERT_TRUE(textures.find("Matte", matte));
    // The pending pointer is the caller's own memory, not a copy of it.
    EXPECT_EQ(matte.pending.pixels, frame1.data());
    EXPECT_EQ(firstTexel(textures, "Source"), 0.25f);

    // The next frame's pixels wait until a pass reads the texture; other
    // textures' reads copy nothing into it.
    ASSERT_TRUE(textures.update("Source", frame2.data(), 2 * 16, nullptr, InputTextures::Upload::WhenRead));
    EXPECT_EQ(firstTexel(textures, "Source"), 0.25f);
    // uploadRead takes the texture handles a pass reads, with their count, and copies only the
    // pending pixels of those textures.
    ASSERT_TRUE(textures.uploadRead(&matte.texture, 1, nullptr));
    EXPECT_EQ(firstTexel(textures, "Source"), 0.25f);
    EXPECT_EQ(firstTexel(textures, "Matte"), 0.25f);
    ASSERT_TRUE(textures.uploadRead(&source.texture, 1, nullptr));
    // Reading Source copies its pending frame and then clears its pending pointer.
    EXPECT_EQ(firstTexel(textures, "Source"), 0.75f);
    ASSERT_TRUE(textures.find("Source", source));
    EXPECT_EQ(source.pending.pixels, nullptr);

    // Once the frame is over its pending pixels are forgotten: a later read
    // copies nothing from memory that may be gone.
    std::vector<float> gone(2 * 2 * 4, 9.0f);
    ASSERT_TRUE(textures.update("Source", gone.data(), 2 * 16, nullptr, InputTextures::Upload::WhenRead));
    // dropPending discards the pending pixels, so the next read leaves the 0.75 already in the
    // array.
    textures.dropPending();
    ASSERT_TRUE(textures.uploadRead(&source.texture, 1, nullptr));
    EXPECT_EQ(firstTexel(textures, "Source"), 0.75f);

    // A copy that fails is reported and stays pending for the next read.
    ASSERT_TRUE(textures.update("Source", frame1.data(), 2 * 16, nullptr, InputTextures::Upload::WhenRead));
    ASSERT_TRUE(cuda_cpu::injectFault("cudaMemcpy2DToArrayAsync", 1, cudaErrorLaunchFailure));
    // The failed copy returns false, keeps the pixels pending and leaves no sticky CUDA error
    // behind.
    EXPECT_FALSE(textures.uploadRead(&source.texture, 1, nullptr));
    cuda_cpu::clearFaults();
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    ASSERT_TRUE(textures.uploadRead(&source.texture, 1, nullptr));
    EXPECT_EQ(firstTexel(textures, "Source"), 0.25f);
}

TEST(InputTextures, DefaultTexturesAreAllOrNone) {
    const cuda_cpu::LiveCounts before = cuda_cpu::liveCounts();
    InputTextures textures;
    // The third array allocation fails after two default arrays exist; createDefaults must free
    // those two and report no defaults.
    ASSERT_TRUE(cuda_cpu::injectFault("cudaMallocArray", 3, cudaErrorMemoryAllocation));
    EXPECT_FALSE(textures.createDefaults(8, 8));
    cuda_cpu::clearFaults();
    EXPECT_FALSE(textures.defaultsCreated());
    EXPECT_EQ(textures.defaultTexture(1), 0u);
    EXPECT_EQ(cuda_cpu::liveCounts().arrays, before.arrays);

    ASSERT_TRUE(textures.createDefaults(8, 8));
    // Modes 1 to 3 each get a default texture, modes 1 and 3 get different ones, and modes outside
    // 1–3 give 0.
    for (int mode : {1, 2, 3}) EXPECT_NE(textures.defaultTexture(mode), 0u) << mode;
    EXPECT_NE(textures.defaultTexture(1), textures.defaultTexture(3));
    EXPECT_EQ(textures.defaultTexture(0), 0u);
    EXPECT_EQ(textures.defaultTexture(4), 0u);
    textures.release();
    EXPECT_FALSE(textures.defaultsCreated());
    EXPECT_EQ(cuda_cpu::liveCounts().arrays, before.arrays);
}

TEST(AccumulationHistory, IsReadableOnlyAfterAGoodCopyAndNotAcrossABackwardJump) {
    AccumulationHistory history;
    // With no copy recorded, no time is readable and no backward jump is seen.
    EXPECT_FALSE(history.readableAt(5.0, 0.0));
    EXPECT_FALSE(history.jumpedBack(5.0, 0.0));

    history.recordCopy(10.0, true);
    // After a copy at 10, a time is readable when it is no earlier than 10 minus the tolerance,
    // and jumpedBack is the opposite: 9 is within the 8.5 limit that a tolerance of 1.5 sets, 8 is
    // not.
    struct Case {
        double time, tolerance;
        bool readable, jumped;
    } cases[] = {
        {11.0, 0.0, true, false}, {10.0, 0.0, true, false}, {9.0, 0.0, false, true},
        {9.0, 1.5, true, false},  {8.0, 1.5, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history.readableAt(c.time, c.tolerance), c.readable) << c.time << " " << c.tolerance;
        EXPECT_EQ(history.jumpedBack(c.time, c.tolerance), c.jumped) << c.time << " " << c.tolerance;
    }
    // Frame 0 never reads history, even right after a copy at 0.
    history.recordCopy(0.0, true);
    EXPECT_FALSE(history.readableAt(0.0, 0.0));
    // A failed copy leaves nothing to trust.
    history.recordCopy(3.0, false);
    EXPECT_FALSE(history.readableAt(4.0, 0.0));
    // lastTime still moves to the failed copy's time, though the history is no longer valid.
    EXPECT_EQ(history.lastTime(), 3.0);
}

TEST(AccumulationHistory, StrobeGateSkipsOffFramesUnlessTheHistoryMustBeRebuilt) {
    Def::AccumulationBufferDef strobed;
    strobed.name = "s";
    strobed.strobeParam = "every";
    Def::AccumulationBufferDef plain;
    plain.name = "p";
    int asked = 0;
    auto every2 = [&](const std::string& name) {
        EXPECT_EQ(name, "every");
        ++asked;
        return 2;
    };

    AccumulationHistory history;
    // Not yet valid: every buffer is refreshed and no interval is read.
    history.gateCopies({strobed, plain}, 5.0, 0.0, every2, nullptr);
    EXPECT_TRUE(history.refreshes(0));
    EXPECT_EQ(asked, 0);

    history.recordCopy(4.0, true);
    // With history kept from frame 4, frame 5 skips the strobed buffer while the plain one
    // refreshes; frame 6 refreshes the strobed one.
    history.gateCopies({strobed, plain}, 5.0, 0.0, every2, nullptr);
    EXPECT_FALSE(history.refreshes(0));
    EXPECT_TRUE(history.refreshes(1));
    EXPECT_TRUE(history.anyRefreshed());
    history.gateCopies({strobed, plain}, 6.0, 0.0, every2, nullptr);
    EXPECT_TRUE(history.refreshes(0));
    // With only the strobed buffer at frame 5, nothing refreshes.
    history.gateCopies({strobed}, 5.0, 0.0, every2, nullptr);
    EXPECT_FALSE(history.anyRefreshed());
    // Back before the kept frame: rebuilt whatever the interval says.
    history.gateCopies({strobed}, 3.0, 0.0, every2, nullptr);
    EXPECT_TRUE(history.refreshes(0));
    EXPECT_TRUE(history.anyRefreshed());
}

TEST(AccumulationHistory, BuffersAreKeptAtOneSizeAndNothingLeaksWhenOneCannotBeMade) {
    Def::AccumulationBufferDef a, b;
    a.name = "a";
    b.name = "b";
    const long long before = cuda_cpu::liveCounts().allocations;
    {
        AccumulationHistory history;
        // One buffer and texture per definition, in definition order, at 8×4.
        history.ensure({a, b}, 8, 4);
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history.name(1), "b");
        EXPECT_NE(history.texture(0), 0u);
        float* first = history.buffer(0);
        history.recordCopy(2.0, true);
        history.ensure({a, b}, 8, 4);
        // Same definitions and size: the buffers are kept and the history stays valid.
        EXPECT_EQ(history.buffer(0), first);
        EXPECT_TRUE(history.valid());
        // A new size starts a new history.
        history.ensure({a, b}, 16, 4);
        EXPECT_TRUE(history.sized(16, 4));
        EXPECT_FALSE(history.valid());
        EXPECT_EQ(history.lastTime(), -1.0);

        // The second cudaMalloc fails after the first buffer exists. ensure throws, frees what it
        // had and leaves the history empty.
        ASSERT_TRUE(cuda_cpu::injectFault("cudaMalloc", 2, cudaErrorMemoryAllocation));
        EXPECT_THROW(history.ensure({a, b}, 32, 4), std::runtime_error);
        cuda_cpu::clearFaults();
        EXPECT_TRUE(history.empty());
        EXPECT_EQ(cuda_cpu::liveCounts().allocations, before);
    }
    EXPECT_EQ(cuda_cpu::liveCounts().allocations, before);
}

// A count is "image" (width × height, 4 × 3 = 12), param:<name> read through the callback, or a
// decimal literal. A result of 0 becomes 1, and text that is not a number or overflows int throws.
TEST(DeviceBuffers, CountsResolveFromTheFrameParametersOrText) {
    struct Case {
        const char* count;
        int param;
        int expected;  // -1: throws
    } cases[] = {
        {"image", 0, 12}, {"param:n", 7, 7}, {"param:n", 0, 1},      {"16", 0, 16},
        {"0", 0, 1},      {"abc", 0, -1},    {"99999999999", 0, -1}, {"99999999999999999999999", 0, -1},
    };
    for (const Case& c : cases) {
        Def::DeviceBufferDef def;
        def.name = "d";
        def.count = c.count;
        auto read = [&](const std::string& name) {
            EXPECT_EQ(name, "n");
            return c.param;
        };
        if (c.expected < 0) {
            EXPECT_THROW(resolveDeviceBufferCount(def, 4, 3, read), std::runtime_error) << c.count;
        } else {
            EXPECT_EQ(resolveDeviceBufferCount(def, 4, 3, read), c.expected) << c.count;
        }
    }
    EXPECT_EQ(deviceBufferElementSize(DeviceBufferType::Float3), 12);
    EXPECT_EQ(deviceBufferElementSize(DeviceBufferType::Uint64), 8);
    // Unknown types fall back to 4 bytes per element.
    EXPECT_EQ(deviceBufferElementSize(DeviceBufferType::Unknown), 4);
}

TEST(DeviceBuffers, ReallocateOnlyWhenACountChangesAndFailWithNoneLeftWhenAllocationFails) {
    Def::DeviceBufferDef perPixel;
    perPixel.name = "pixels";
    perPixel.count = "image";
    perPixel.elementType = DeviceBufferType::Float4;
    Def::DeviceBufferDef fixed;
    fixed.name = "fixed";
    fixed.count = "5";
    fixed.elementType = DeviceBufferType::Int;
    const std::vector<Def::DeviceBufferDef> defs = {perPixel, fixed};
    auto none = [](const std::string&) { return 0; };
    const long long before = cuda_cpu::liveCounts().allocations;

    DeviceBufferSet set;
    set.ensure(defs, 4, 3, none);
    ASSERT_EQ(set.block().bufferCount, 2);
    // The "image" count at 4×3 is 12 Float4 elements of 16 bytes each.
    EXPECT_EQ(set.block().buffers[0].count, 12);
    EXPECT_EQ(set.block().buffers[0].elementSize, 16);
    EXPECT_EQ(set.block().buffers[1].count, 5);
    EXPECT_STREQ(set.block().buffers[1].name, "fixed");
    void* kept = set.block().buffers[0].data;
    // Unchanged counts keep the same allocation; width 8 doubles the per-pixel count to 24.
    set.ensure(defs, 4, 3, none);
    EXPECT_EQ(set.block().buffers[0].data, kept);
    set.ensure(defs, 8, 3, none);
    EXPECT_EQ(set.block().buffers[0].count, 24);

    // A failed allocation keeps no buffer and says which one failed; the
    // next call allocates again.
    ASSERT_TRUE(cuda_cpu::injectFault("cudaMalloc", 2, cudaErrorMemoryAllocation));
    try {
        set.ensure(defs, 2, 2, none);
        ADD_FAILURE() << "a failed allocation must fail the frame";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to allocate device buffer 'fixed': out of memory");
    }
    cuda_cpu::clearFaults();
    EXPECT_EQ(set.block().bufferCount, 0);
    EXPECT_EQ(cuda_cpu::liveCounts().allocations, before);
    set.ensure(defs, 2, 2, none);
    EXPECT_EQ(set.block().bufferCount, 2);
}

}  // namespace
