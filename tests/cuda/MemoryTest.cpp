// Device memory, pointer attributes, copy kinds and 2D copies.

#include <cstdint>
#include <cstring>
#include <numeric>

#include "CudaTestSupport.h"

namespace {

class Memory : public CudaTest {};

TEST_F(Memory, MallocAndFreeFollowTheRuntimeRules) {
    // A null free is a no-op success.
    EXPECT_EQ(cudaFree(nullptr), cudaSuccess);
    // p starts non-null, so the test shows that a zero-byte malloc writes nullptr.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(cudaMalloc(&p, 0), cudaSuccess);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(cudaMalloc(nullptr, 16), cudaErrorInvalidValue);

    ASSERT_EQ(cudaMalloc(&p, 1000), cudaSuccess);
    // Allocations are aligned to 256 bytes.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
    // The byte counter holds the requested size, not a rounded one. An absolute value works
    // because the fixture makes earlier tests leave nothing live.
    EXPECT_EQ(cuda_cpu::liveCounts().bytes, 1000);
    // Only the exact start of an allocation can be freed; interior, already-freed and stack
    // pointers all fail.
    EXPECT_EQ(cudaFree(static_cast<char*>(p) + 16), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFree(p), cudaSuccess);
    EXPECT_EQ(cudaFree(p), cudaErrorInvalidValue);
    int onStack = 0;
    EXPECT_EQ(cudaFree(&onStack), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

TEST_F(Memory, PointerAttributesTellDeviceFromHostMemory) {
    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, 256), cudaSuccess);
    std::vector<char> heap(64);
    char stack[16];
    char registered[64];
    ASSERT_EQ(cudaHostRegister(registered, sizeof registered, cudaHostRegisterDefault), cudaSuccess);

    // The byte one past the 256-byte block counts as unregistered, so lookups respect the exact
    // size. Registered host memory is found from an interior address.
    const struct {
        const void* ptr;
        cudaMemoryType type;
    } cases[] = {
        {device, cudaMemoryTypeDevice},
        {static_cast<char*>(device) + 255, cudaMemoryTypeDevice},
        {static_cast<char*>(device) + 256, cudaMemoryTypeUnregistered},
        {heap.data(), cudaMemoryTypeUnregistered},
        {stack, cudaMemoryTypeUnregistered},
        {registered + 10, cudaMemoryTypeHost},
    };
    for (const auto& c : cases) {
        cudaPointerAttributes a{};
        EXPECT_EQ(cudaPointerGetAttributes(&a, c.ptr), cudaSuccess);
        EXPECT_EQ(a.type, c.type) << c.ptr;
    }
    cudaPointerAttributes a{};
    ASSERT_EQ(cudaPointerGetAttributes(&a, device), cudaSuccess);
    // Device memory reports device 0, and its device pointer is the address itself.
    EXPECT_EQ(a.device, 0);
    EXPECT_EQ(a.devicePointer, device);

    // A range overlapping a registered buffer is refused.
    EXPECT_EQ(cudaHostRegister(registered + 8, 8, 0), cudaErrorHostMemoryAlreadyRegistered);
    EXPECT_EQ(cudaHostUnregister(registered), cudaSuccess);
    EXPECT_EQ(cudaHostUnregister(registered), cudaErrorHostMemoryNotRegistered);
    ASSERT_EQ(cudaPointerGetAttributes(&a, registered), cudaSuccess);
    // Once unregistered, the buffer falls back to unregistered. The query succeeded, so the last
    // error is still the one from the second unregister.
    EXPECT_EQ(a.type, cudaMemoryTypeUnregistered);
    EXPECT_EQ(cudaGetLastError(), cudaErrorHostMemoryNotRegistered);
    EXPECT_EQ(cudaFree(device), cudaSuccess);
}

TEST_F(Memory, CopiesHonourTheirKind) {
    void* device = nullptr;
    void* device2 = nullptr;
    ASSERT_EQ(cudaMalloc(&device, 64), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&device2, 64), cudaSuccess);
    std::vector<char> host(64, 7);
    std::vector<char> host2(64, 0);
    char* d = static_cast<char*>(device);

    // Host memory named as device fails, as does any pointer whose real location contradicts the
    // kind. 33 bytes from d + 32 overrun the 64-byte allocation by one. Kind 7 is not a
    // cudaMemcpyKind value. cudaMemcpyDefault infers direction, host to host included.
    const struct {
        void* dst;
        const void* src;
        size_t bytes;
        int kind;
        cudaError_t expected;
    } cases[] = {
        {device, host.data(), 64, cudaMemcpyHostToDevice, cudaSuccess},
        {device2, device, 64, cudaMemcpyDeviceToDevice, cudaSuccess},
        {host2.data(), device2, 64, cudaMemcpyDeviceToHost, cudaSuccess},
        {host2.data(), host.data(), 64, cudaMemcpyDefault, cudaSuccess},
        {host2.data(), host.data(), 64, cudaMemcpyHostToDevice, cudaErrorInvalidValue},  // host memory as device
        {device, host.data(), 64, cudaMemcpyDeviceToHost, cudaErrorInvalidValue},
        {device, host.data(), 64, cudaMemcpyDeviceToDevice, cudaErrorInvalidValue},
        {d + 32, host.data(), 33, cudaMemcpyHostToDevice, cudaErrorInvalidValue},  // runs past the allocation
        {device, host.data(), 64, 7, cudaErrorInvalidMemcpyDirection},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cudaMemcpy(c.dst, c.src, c.bytes, static_cast<cudaMemcpyKind>(c.kind)), c.expected)
            << "kind " << c.kind << " bytes " << c.bytes;
    // The successful cases carry host through device and device2 into host2, so the buffers match.
    EXPECT_EQ(host2, host);
    (void)cudaGetLastError();

    // Default infers the direction from the pointers.
    std::vector<char> back(64, 0);
    EXPECT_EQ(cudaMemset(device, 3, 64), cudaSuccess);
    EXPECT_EQ(cudaMemcpy(back.data(), device, 64, cudaMemcpyDefault), cudaSuccess);
    EXPECT_EQ(back, std::vector<char>(64, 3));
    // 64 bytes from d + 1 run one byte past the allocation.
    EXPECT_EQ(cudaMemset(d + 1, 0, 64), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFree(device), cudaSuccess);
    EXPECT_EQ(cudaFree(device2), cudaSuccess);
}

TEST_F(Memory, TwoDimensionalCopiesKeepPaddingAndOffsets) {
    // 3 x 2 float4 region from rows 80 bytes apart into a 4 x 3 array at
    // (1 element, 1 row), back out into rows 96 bytes apart.
    const size_t spitch = 80, dpitch = 96, width = 3 * 16;
    // Fills with byte values 0 to 159, so each source byte is distinct.
    std::vector<unsigned char> src(spitch * 2);
    std::iota(src.begin(), src.end(), 0);
    // -1 everywhere makes any element the copies do not reach recognisable.
    cudaArray_t array = makeFloat4Array(4, 3, std::vector<float>(4 * 3 * 4, -1.0f));
    // wOffset is in bytes: 16 is one float4 element. The 48-byte region then ends exactly at the
    // 64-byte row end.
    ASSERT_EQ(cudaMemcpy2DToArrayAsync(array, 16, 1, src.data(), spitch, width, 2, cudaMemcpyHostToDevice, 0),
              cudaSuccess);
    std::vector<unsigned char> dst(dpitch * 2, 0xAB);
    ASSERT_EQ(cudaMemcpy2DFromArray(dst.data(), dpitch, array, 16, 1, width, 2, cudaMemcpyDeviceToHost), cudaSuccess);
    for (size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(std::memcmp(dst.data() + row * dpitch, src.data() + row * spitch, width), 0) << row;
        // Bytes 48 to 95 of each destination row must keep 0xAB.
        for (size_t b = width; b < dpitch; ++b) ASSERT_EQ(dst[row * dpitch + b], 0xAB) << "padding overwritten";
    }
    // The element left of the region is untouched.
    float left[4];
    // Reads element (0, 1), the one just left of the copied region.
    ASSERT_EQ(cudaMemcpy2DFromArray(left, 16, array, 0, 1, 16, 1, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(left[0], -1.0f);

    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, 64), cudaSuccess);
    // Past the row means 32 + 48 > 64 bytes. Past the last row means rows 2 and 3 of a 3-row
    // array. Offset 8 is not a multiple of 16. A 32-byte pitch over 3 rows needs 96 bytes of the
    // 64-byte allocation, while 2 rows need exactly 64.
    const struct {
        size_t wOffset, hOffset, pitch, width, height;
        int kind;
        const void* src;
        cudaError_t expected;
    } toArray[] = {
        {0, 0, 32, 48, 1, cudaMemcpyHostToDevice, src.data(), cudaErrorInvalidPitchValue},  // width > pitch
        {0, 0, size_t(1) << 31, 48, 2, cudaMemcpyHostToDevice, src.data(), cudaErrorInvalidPitchValue},  // > max pitch
        {32, 0, 80, 48, 1, cudaMemcpyHostToDevice, src.data(), cudaErrorInvalidValue},                   // past the row
        {0, 2, 80, 48, 2, cudaMemcpyHostToDevice, src.data(), cudaErrorInvalidValue},  // past the last row
        {8, 0, 80, 48, 1, cudaMemcpyHostToDevice, src.data(), cudaErrorInvalidValue},  // inside an element
        {0, 0, 80, 48, 1, cudaMemcpyDeviceToHost, src.data(), cudaErrorInvalidMemcpyDirection},
        {0, 0, 80, 48, 1, cudaMemcpyDeviceToDevice, src.data(), cudaErrorInvalidValue},  // host as device
        {0, 0, 32, 32, 3, cudaMemcpyDeviceToDevice, device, cudaErrorInvalidValue},      // past the allocation
        {0, 0, 32, 32, 2, cudaMemcpyDeviceToDevice, device, cudaSuccess},
    };
    for (const auto& c : toArray)
        EXPECT_EQ(cudaMemcpy2DToArray(array, c.wOffset, c.hOffset, c.src, c.pitch, c.width, c.height,
                                      static_cast<cudaMemcpyKind>(c.kind)),
                  c.expected)
            << c.wOffset << "," << c.hOffset << " pitch " << c.pitch << " width " << c.width;
    // The destination pitch of 32 is narrower than the 48-byte width.
    EXPECT_EQ(cudaMemcpy2DFromArray(dst.data(), 32, array, 0, 0, 48, 1, cudaMemcpyDeviceToHost),
              cudaErrorInvalidPitchValue);
    EXPECT_EQ(cudaMemcpy2DFromArray(dst.data(), 96, array, 0, 0, 48, 1, cudaMemcpyHostToDevice),
              cudaErrorInvalidMemcpyDirection);
    // A null array is a bad handle, not a bad value.
    EXPECT_EQ(cudaMemcpy2DFromArrayAsync(dst.data(), 96, nullptr, 0, 0, 48, 1, cudaMemcpyDeviceToHost, 0),
              cudaErrorInvalidResourceHandle);
    // The same 32 x 3 overrun is caught when the destination is linear device memory.
    EXPECT_EQ(cudaMemcpy2DAsync(device, 32, src.data(), 32, 32, 3, cudaMemcpyHostToDevice, 0), cudaErrorInvalidValue);
    // Extents that overflow the address space are rejected, not wrapped.
    EXPECT_EQ(cudaMemcpy2D(device, 0x7fffffff, src.data(), 0x7fffffff, 16, size_t(1) << 40, cudaMemcpyHostToDevice),
              cudaErrorInvalidValue);
    (void)cudaGetLastError();
    EXPECT_EQ(cudaFree(device), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

TEST_F(Memory, FrameSizedCopiesRoundTrip) {
    // 1920 x 1080 float RGBA from padded host rows into an array and out to
    // device memory, then back: the parallel paths move every byte.
    const size_t w = 1920, h = 1080, row = w * 16, hostPitch = row + 64;
    // hostPitch / 4 words per row: 30720 bytes of pixels plus 64 of padding.
    std::vector<std::uint32_t> host(hostPitch / 4 * h);
    // An index-derived pattern, so a misplaced or dropped word would show.
    for (size_t i = 0; i < host.size(); ++i) host[i] = static_cast<std::uint32_t>(i * 2654435761u);
    cudaArray_t array = makeFloat4Array(static_cast<int>(w), static_cast<int>(h), {});
    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, row * h), cudaSuccess);
    ASSERT_EQ(cudaMemcpy2DToArray(array, 0, 0, host.data(), hostPitch, row, h, cudaMemcpyHostToDevice), cudaSuccess);
    // Array to linear device memory uses a tight 30720-byte pitch.
    ASSERT_EQ(cudaMemcpy2DFromArray(device, row, array, 0, 0, row, h, cudaMemcpyDeviceToDevice), cudaSuccess);
    std::vector<std::uint32_t> back(row / 4 * h);
    ASSERT_EQ(cudaMemcpy(back.data(), device, row * h, cudaMemcpyDeviceToHost), cudaSuccess);
    for (size_t y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(&back[y * row / 4], &host[y * hostPitch / 4], row), 0) << "row " << y;
    EXPECT_EQ(cudaFree(device), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

TEST_F(Memory, ResidentBytesCountTheTouchedPagesOfLiveMemory) {
    // Larger than any block the runtime keeps for reuse, so it is fresh.
    const size_t size = size_t(300) << 20, touched = size_t(10) << 20;
    const long long before = cuda_cpu::liveCounts().residentBytes;
    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, size), cudaSuccess);
    // Allocating alone makes under 1 MiB resident.
    EXPECT_LT(cuda_cpu::liveCounts().residentBytes - before, 1 << 20);
    ASSERT_EQ(cudaMemset(device, 1, touched), cudaSuccess);
    const long long grown = cuda_cpu::liveCounts().residentBytes - before;
    // Writing 10 MiB grows residency by at least that and less than 1 MiB more.
    EXPECT_GE(grown, static_cast<long long>(touched));
    EXPECT_LT(grown, static_cast<long long>(touched) + (1 << 20));
    EXPECT_EQ(cudaFree(device), cudaSuccess);
    // Freeing brings residency back within 1 MiB of the start.
    EXPECT_LT(cuda_cpu::liveCounts().residentBytes - before, 1 << 20);
}

TEST_F(Memory, LargeCopiesAtAnyByteOffsetMoveEveryByteAndNothingElse) {
    // Transfers of 8 MB and more take the streaming path: a 16-byte aligned
    // body between byte-wise edges. Odd offsets, widths and pitches put the
    // edges everywhere; the bytes between rows must stay untouched.
    struct Case {
        size_t width, height, spitch, dpitch, srcOffset, dstOffset;
    };
    // Each case moves at least 8 MiB. For example, 63 * 140000 = 8,820,000 bytes, and 30001 * 300
    // = 9,000,300.
    const Case cases[] = {
        {4096 * 16, 160, 4096 * 16, 4096 * 16, 0, 0},  // contiguous, aligned
        {4096 * 16, 160, 4096 * 16, 4096 * 16, 5, 3},  // contiguous, both misaligned
        {30001, 300, 30017, 30011, 1, 7},              // rows, odd everything
        {63, 140000, 64, 79, 0, 13},                   // rows shorter than one streamed block
        {8 << 20, 1, 8 << 20, 8 << 20, 9, 15},         // one long row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " +" << c.srcOffset << "/+" << c.dstOffset);
        std::vector<unsigned char> src(c.srcOffset + c.spitch * c.height);
        // The 0xA5 fill and 32 spare bytes after the last row expose any write outside the rows.
        std::vector<unsigned char> dst(c.dstOffset + c.dpitch * c.height + 32, 0xA5);
        // An index-derived pattern, so a misplaced byte would show.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
        ASSERT_EQ(cudaMemcpy2D(dst.data() + c.dstOffset, c.dpitch, src.data() + c.srcOffset, c.spitch, c.width,
                               c.height, cudaMemcpyHostToHost),
                  cudaSuccess);
        for (size_t i = 0; i < c.dstOffset; ++i) ASSERT_EQ(dst[i], 0xA5) << "before the first row";
        for (size_t y = 0; y < c.height; ++y) {
            const unsigned char* out = dst.data() + c.dstOffset + y * c.dpitch;
            ASSERT_EQ(std::memcmp(out, src.data() + c.srcOffset + y * c.spitch, c.width), 0) << "row " << y;
            // Only gaps between rows are checked here; the last row has no gap, and its tail falls
            // in the after-the-last-row range.
            for (size_t i = c.width; i < c.dpitch && y + 1 < c.height; ++i)
                ASSERT_EQ(out[i], 0xA5) << "padding of row " << y;
        }
        // One past the last copied byte. For the third case: 7 + 299 * 30011 + 30001.
        const size_t end = c.dstOffset + (c.height - 1) * c.dpitch + c.width;
        for (size_t i = end; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xA5) << "after the last row";
    }
}

TEST_F(Memory, ArraysCheckTheirDescription) {
    cudaArray_t a = nullptr;
    // Descriptors are {x, y, z, w, kind}. Rejected descriptors here: three channels, a missing
    // middle channel, 12-bit width and kind None. Width 0 and the layered flag are rejected as
    // invalid values.
    const struct {
        cudaChannelFormatDesc desc;
        size_t width;
        unsigned flags;
        cudaError_t expected;
    } cases[] = {
        {{32, 32, 32, 32, cudaChannelFormatKindFloat}, 4, cudaArraySurfaceLoadStore, cudaSuccess},
        {{8, 8, 8, 8, cudaChannelFormatKindUnsigned}, 4, 0, cudaSuccess},
        {{32, 32, 32, 0, cudaChannelFormatKindFloat}, 4, 0, cudaErrorInvalidChannelDescriptor},
        {{32, 0, 32, 0, cudaChannelFormatKindFloat}, 4, 0, cudaErrorInvalidChannelDescriptor},
        {{12, 0, 0, 0, cudaChannelFormatKindUnsigned}, 4, 0, cudaErrorInvalidChannelDescriptor},
        {{32, 0, 0, 0, cudaChannelFormatKindNone}, 4, 0, cudaErrorInvalidChannelDescriptor},
        {{32, 32, 32, 32, cudaChannelFormatKindFloat}, 0, 0, cudaErrorInvalidValue},
        {{32, 32, 32, 32, cudaChannelFormatKindFloat}, 4, cudaArrayLayered, cudaErrorInvalidValue},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cudaMallocArray(&a, &c.desc, c.width, 2, c.flags), c.expected) << c.desc.x << " " << c.desc.f;
        // Only arrays that were created are freed.
        if (c.expected == cudaSuccess) {
            EXPECT_EQ(cudaFreeArray(a), cudaSuccess);
        }
    }
    (void)cudaGetLastError();

    // Surfaces need the load/store flag.
    a = makeFloat4Array(2, 2, {});
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = a;
    cudaSurfaceObject_t s = 0;
    // makeFloat4Array was called without flags, so the array lacks cudaArraySurfaceLoadStore.
    EXPECT_EQ(cudaCreateSurfaceObject(&s, &res), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFreeArray(a), cudaSuccess);
    // A second free of the same array fails.
    EXPECT_EQ(cudaFreeArray(a), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

}  // namespace
