#include "effect/RenderBufferPool.h"

#include <thread>
#include <vector>

#include <cuda_cpu_testing.h>

#include <gtest/gtest.h>

#include "gpu/RenderBufferManager.h"

namespace {

TEST(RenderBufferPool, CapacityFollowsFrameSizeAndPipelines) {
    struct Case {
        int width, height;
        std::size_t pipelines;
        std::size_t capacity;
    };
    const Case cases[] = {
        {1920, 1080, 1, 4},                                   // frame 31 MB, entry 62 MB, raw 4
        {3840, 2160, 1, 2},                                   // frame 126 MB, entry 252 MB, raw 1
        {640, 480, 1, 4},                                     // frame 4 MB, entry 8 MB, raw 32
        {255, 255, 7, 4},                                     // under 65536 pixels: frame 0 MB
        {1920, 1080, 2, 2},                                   // entry 93 MB, raw 2
        {1920, 1080, 0, 4},                                   // before any pipeline buffer exists
        {4096, 4096, 0, 2},                                   // entry 256 MB, raw 1
        {0, 1080, 1, 4},                                      // nothing to size
        {-5, 100, 1, 4},    {1 << 30, 1 << 30, 1u << 20, 2},  // too large to count: smallest capacity
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RenderBufferPool::calculateMaxPoolSize(c.width, c.height, c.pipelines), c.capacity)
            << c.width << "x" << c.height << " with " << c.pipelines << " pipelines";
    }
}

TEST(RenderBufferPool, HitsReuseAndFullPoolEvictsLeastRecentlyUsed) {
    RenderBufferPool pool;
    float buffers[6];
    RenderBufferManager* first = pool.getOrCreate(&buffers[0], 1920, 1080, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.getOrCreate(&buffers[0], 1920, 1080, 1), first);  // a hit
    EXPECT_EQ(pool.size(), 1u);

    for (int k = 1; k < 4; ++k) pool.getOrCreate(&buffers[k], 1920, 1080, 1);
    EXPECT_EQ(pool.size(), 4u);  // capacity 4 at HD

    // A fifth buffer evicts the least recently used: buffer 0 (used at
    // lookups 1 and 2, the others later).
    pool.getOrCreate(&buffers[4], 1920, 1080, 1);
    EXPECT_EQ(pool.size(), 4u);
    EXPECT_EQ(pool.peek(&buffers[0]), nullptr);
    EXPECT_NE(pool.peek(&buffers[1]), nullptr);

    // Buffer 0 again: a new manager, and buffer 1 goes.
    EXPECT_NE(pool.getOrCreate(&buffers[0], 1920, 1080, 1), nullptr);
    EXPECT_EQ(pool.peek(&buffers[1]), nullptr);
    EXPECT_NE(pool.peek(&buffers[2]), nullptr);

    // A hit refreshes an entry: buffer 2 survives the next miss, 3 does not.
    pool.getOrCreate(&buffers[2], 1920, 1080, 1);
    pool.getOrCreate(&buffers[5], 1920, 1080, 1);
    EXPECT_NE(pool.peek(&buffers[2]), nullptr);
    EXPECT_EQ(pool.peek(&buffers[3]), nullptr);
    EXPECT_EQ(pool.useCounter(), 9);
}

TEST(RenderBufferPool, EvictionAndFlushReleaseDeviceMemory) {
    const cuda_cpu::LiveCounts before = cuda_cpu::liveCounts();
    {
        RenderBufferPool pool;
        float buffers[3];
        RenderBufferManager* managers[3];
        for (int k = 0; k < 3; ++k) {
            managers[k] = pool.getOrCreate(&buffers[k], 64, 32, 0);
            ASSERT_TRUE(managers[k]->initializeCUDA(64, 32, nullptr, &buffers[k], 1));
        }
        const cuda_cpu::LiveCounts full = cuda_cpu::liveCounts();
        EXPECT_EQ(full.arrays - before.arrays, 6);

        // The only manager kept is the one passed in; a repeat flush evicts nothing.
        EXPECT_EQ(pool.flushExcept(managers[1]), 2);
        EXPECT_EQ(pool.size(), 1u);
        EXPECT_EQ(pool.peek(&buffers[1]), managers[1]);
        EXPECT_EQ(pool.flushExcept(managers[1]), 0);
        const cuda_cpu::LiveCounts one = cuda_cpu::liveCounts();
        EXPECT_EQ(one.arrays - before.arrays, 2);
        EXPECT_EQ(one.textures - before.textures, 2);
    }
    // Destroying the pool releases the remaining manager.
    const cuda_cpu::LiveCounts after = cuda_cpu::liveCounts();
    EXPECT_EQ(after.arrays, before.arrays);
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.textures, before.textures);
    EXPECT_EQ(after.surfaces, before.surfaces);
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST(RenderBufferPool, ConcurrentLookupsAndFlushesStayConsistent) {
    // A render's lookups and the pool flush of another render's recovery
    // may overlap; the pool's own lock keeps every entry whole.
    RenderBufferPool pool;
    float buffers[6];
    auto worker = [&](int seed) {
        for (int k = 0; k < 2000; ++k) {
            RenderBufferManager* manager = pool.getOrCreate(&buffers[(k * 7 + seed) % 6], 1920, 1080, 1);
            ASSERT_NE(manager, nullptr);
            if (k % 97 == seed) pool.flushExcept(manager);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) threads.emplace_back(worker, t);
    for (std::thread& t : threads) t.join();
    EXPECT_LE(pool.size(), 4u);
    EXPECT_EQ(pool.useCounter(), 6000);
}

}  // namespace
