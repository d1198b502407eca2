/*
 * Gives the runtime tests a fixture and three object builders. SetUp clears armed faults and
 * pending errors, then snapshots the CPU runtime's live counts. TearDown compares the counts again
 * and fails with a per-kind difference if the test leaked allocations, arrays, textures, surfaces,
 * streams, events or bytes, or left an error unread. The builders make a float4 array, a texture
 * object over an array, and a surface object over an array. Each builder checks its runtime call
 * with a non-fatal expectation and returns the handle even when that call failed.
 */
#include "CudaTestSupport.h"

// residentBytes is left out, so a change in touched pages never counts as a leak.
bool sameCounts(const cudaCpuLiveCounts& a, const cudaCpuLiveCounts& b) {
    return a.allocations == b.allocations && a.arrays == b.arrays && a.textures == b.textures &&
           a.surfaces == b.surfaces && a.streams == b.streams && a.events == b.events && a.bytes == b.bytes;
}

void CudaTest::SetUp() {
    // Faults go first so a leftover armed fault cannot fail the synchronize. The error is read on
    // both sides of it, so errors already pending or raised by draining earlier work are dropped
    // before the baseline.
    cuda_cpu::clearFaults();
    (void)cudaGetLastError();
    (void)cudaDeviceSynchronize();
    (void)cudaGetLastError();
    before_ = cuda_cpu::liveCounts();
}

void CudaTest::TearDown() {
    // Clearing here keeps a fault a test armed but never triggered from firing in a later test.
    cuda_cpu::clearFaults();
    const cudaCpuLiveCounts after = cuda_cpu::liveCounts();
    EXPECT_TRUE(sameCounts(before_, after))
        << "leaked: allocations " << after.allocations - before_.allocations << ", arrays "
        << after.arrays - before_.arrays << ", textures " << after.textures - before_.textures << ", surfaces "
        << after.surfaces - before_.surfaces << ", streams " << after.streams - before_.streams << ", events "
        << after.events - before_.events << ", bytes " << after.bytes - before_.bytes;
    // Reading the error also clears it for the next test.
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

cudaArray_t makeFloat4Array(int width, int height, const std::vector<float>& pixels, unsigned flags) {
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    cudaArray_t array = nullptr;
    // Each float4 element is 16 bytes, so for example a width of 4 gives 64-byte rows. Pass
    // cudaArraySurfaceLoadStore in flags when a surface will be made over the array.
    EXPECT_EQ(cudaMallocArray(&array, &desc, width, height, flags), cudaSuccess);
    // An empty vector leaves the array contents unset; otherwise pixels is taken to hold width *
    // height * 4 floats.
    if (!pixels.empty()) {
        EXPECT_EQ(
            cudaMemcpy2DToArray(array, 0, 0, pixels.data(), width * 16, width * 16, height, cudaMemcpyHostToDevice),
            cudaSuccess);
    }
    return array;
}

cudaTextureObject_t makeArrayTexture(cudaArray_t array, cudaTextureAddressMode mode, cudaTextureFilterMode filter,
                                     bool normalized) {
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array;
    cudaTextureDesc tex{};
    tex.addressMode[0] = mode;
    tex.addressMode[1] = mode;
    tex.filterMode = filter;
    tex.readMode = cudaReadModeElementType;
    tex.normalizedCoords = normalized ? 1 : 0;
    // A distinct value per channel; CUDA reads the border colour only in border address mode.
    tex.borderColor[0] = 0.25f;
    tex.borderColor[1] = 0.5f;
    tex.borderColor[2] = 0.75f;
    tex.borderColor[3] = 1.0f;
    cudaTextureObject_t t = 0;
    EXPECT_EQ(cudaCreateTextureObject(&t, &res, &tex, nullptr), cudaSuccess);
    return t;
}

cudaSurfaceObject_t makeSurface(cudaArray_t array) {
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array;
    cudaSurfaceObject_t s = 0;
    EXPECT_EQ(cudaCreateSurfaceObject(&s, &res), cudaSuccess);
    return s;
}
