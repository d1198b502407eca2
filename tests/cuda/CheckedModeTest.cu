// The runtime's checked mode: each kind of bad access is caught at its
// first occurrence and fails the launch with a report naming the kernel,
// the block and thread and the access; good kernels run the same with the
// mode on or off, and a bad access the mode does not look at stays as the
// unchecked runtime defines it.

#include <cuda_cpu_checked.h>
#include <kernel_launch.h>

#include <string>

#include "CudaTestSupport.h"

namespace {

__global__ void readTexture(cudaTextureObject_t texture, float x, float y, float* out) {
    if (blockIdx.x == 1 && threadIdx.x == 2) out[0] = tex2D<float4>(texture, x, y).x;
}

__global__ void writeSurface(cudaSurfaceObject_t surface, int x, int y) {
    if (blockIdx.x == 0 && threadIdx.x == 1) surf2Dwrite(make_float4(1, 2, 3, 4), surface, x, y);
}

__global__ void copyAll(cudaTextureObject_t texture, cudaSurfaceObject_t surface, int width, int height) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= width || y >= height) return;
    surf2Dwrite(tex2D<float4>(texture, (x + 0.5f) / width, (y + 0.5f) / height), surface, x * 16, y);
}

std::string hex(unsigned long long handle) {
    char text[32];
    snprintf(text, sizeof text, "0x%llx", handle);
    return text;
}

class CheckedMode : public CudaTest {
  protected:
    void SetUp() override {
        CudaTest::SetUp();
        cudaCpuSetCheckedMode(1);
    }
    void TearDown() override {
        cudaCpuSetCheckedMode(0);
        CudaTest::TearDown();
    }
};

TEST_F(CheckedMode, EachBadAccessFailsItsLaunchWithAReport) {
    cudaArray_t array = makeFloat4Array(4, 2, std::vector<float>(32, 0.5f), cudaArraySurfaceLoadStore);
    cudaTextureObject_t texture = makeArrayTexture(array, cudaAddressModeClamp, cudaFilterModePoint, true);
    cudaTextureObject_t destroyed = makeArrayTexture(array, cudaAddressModeClamp, cudaFilterModePoint, true);
    ASSERT_EQ(cudaDestroyTextureObject(destroyed), cudaSuccess);
    cudaSurfaceObject_t surface = makeSurface(array);
    float* out = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&out), sizeof(float)), cudaSuccess);
    const std::string where =
        "kernel check: kernel 'readTexture' block (1,0,0) thread (2,0,0): tex2D of texture object ";
    struct TextureCase {
        cudaTextureObject_t texture;
        float x, y;
        std::string report;  // empty: the launch succeeds
    };
    const TextureCase textures[] = {
        {texture, 0.5f, 0.5f, ""},
        {texture, 7.0f, -3.0f, ""},  // outside the image: the address mode defines it
        {0, 0.25f, 0.5f, where + "0 (null: no texture there) at (0.25, 0.5)"},
        {destroyed, 0.25f, 0.5f, where + hex(destroyed) + ", which is destroyed or was never created, at (0.25, 0.5)"},
        {texture, NAN, 0.5f, where + hex(texture) + " (4x2) at a coordinate that is not a number (nan, 0.5)"},
    };
    for (const TextureCase& c : textures) {
        const cudaError_t launched = launchKernel(readTexture, dim3(2), dim3(4), 0, 0, c.texture, c.x, c.y, out);
        EXPECT_EQ(launched, c.report.empty() ? cudaSuccess : cudaErrorIllegalAddress) << c.report;
        EXPECT_EQ(cudaGetLastError(), launched);
        EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess) << "reported by the launch, not again";
        if (!c.report.empty()) EXPECT_EQ(std::string(cudaCpuLastViolation()), c.report);
    }

    struct SurfaceCase {
        int x, y;
        std::string report;
    };
    const std::string at = "kernel check: kernel 'writeSurface' block (0,0,0) thread (1,0,0): surf2Dwrite of 16 bytes ";
    const SurfaceCase surfaces[] = {
        {48, 1, ""},
        {64, 0, at + "at byte 64, row 0 of surface object " + hex(surface) + ", outside its 64 bytes x 2 rows"},
        {0, 2, at + "at byte 0, row 2 of surface object " + hex(surface) + ", outside its 64 bytes x 2 rows"},
        {8, 0, at + "at byte 8, row 0 of surface object " + hex(surface) + ": not a multiple of 16"},
    };
    for (const SurfaceCase& c : surfaces) {
        const cudaError_t launched = launchKernel(writeSurface, dim3(1), dim3(2), 0, 0, surface, c.x, c.y);
        EXPECT_EQ(launched, c.report.empty() ? cudaSuccess : cudaErrorIllegalAddress) << c.report;
        cudaGetLastError();
        if (!c.report.empty()) EXPECT_EQ(std::string(cudaCpuLastViolation()), c.report);
    }

    cudaFree(out);
    cudaDestroySurfaceObject(surface);
    cudaDestroyTextureObject(texture);
    cudaFreeArray(array);
}

TEST_F(CheckedMode, GoodKernelsGiveTheSamePixelsOnAndOff) {
    const int w = 37, h = 19;
    std::vector<float> pixels(w * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i % 97) / 7.0f;
    cudaArray_t in = makeFloat4Array(w, h, pixels);
    cudaArray_t on = makeFloat4Array(w, h, std::vector<float>(w * h * 4, 0.0f), cudaArraySurfaceLoadStore);
    cudaArray_t off = makeFloat4Array(w, h, std::vector<float>(w * h * 4, 0.0f), cudaArraySurfaceLoadStore);
    cudaTextureObject_t texture = makeArrayTexture(in, cudaAddressModeClamp, cudaFilterModeLinear, true);
    cudaSurfaceObject_t onSurface = makeSurface(on), offSurface = makeSurface(off);
    const dim3 grid((w + 15) / 16, (h + 15) / 16), block(16, 16);
    EXPECT_EQ(launchKernel(copyAll, grid, block, 0, 0, texture, onSurface, w, h), cudaSuccess);
    cudaCpuSetCheckedMode(0);
    EXPECT_EQ(launchKernel(copyAll, grid, block, 0, 0, texture, offSurface, w, h), cudaSuccess);
    std::vector<float> a(w * h * 4), b(w * h * 4);
    ASSERT_EQ(cudaMemcpy2DFromArray(a.data(), w * 16, on, 0, 0, w * 16, h, cudaMemcpyDeviceToHost), cudaSuccess);
    ASSERT_EQ(cudaMemcpy2DFromArray(b.data(), w * 16, off, 0, 0, w * 16, h, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(a, pixels);
    EXPECT_EQ(b, pixels);
    cudaDestroySurfaceObject(onSurface);
    cudaDestroySurfaceObject(offSurface);
    cudaDestroyTextureObject(texture);
    cudaFreeArray(in);
    cudaFreeArray(on);
    cudaFreeArray(off);
}

TEST_F(CheckedMode, OffANullTextureReadsZerosAndAStaleOneFaultsAtTheSynchronisation) {
    cudaCpuSetCheckedMode(0);
    cudaArray_t array = makeFloat4Array(2, 2, std::vector<float>(16, 1.0f));
    cudaTextureObject_t stale = makeArrayTexture(array, cudaAddressModeClamp, cudaFilterModePoint, true);
    ASSERT_EQ(cudaDestroyTextureObject(stale), cudaSuccess);
    float* out = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&out), sizeof(float)), cudaSuccess);
    EXPECT_EQ(launchKernel(readTexture, dim3(2), dim3(4), 0, 0, cudaTextureObject_t(0), 0.5f, 0.5f, out), cudaSuccess);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    EXPECT_EQ(launchKernel(readTexture, dim3(2), dim3(4), 0, 0, stale, 0.5f, 0.5f, out), cudaSuccess);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorIllegalAddress);
    cudaGetLastError();
    cudaFree(out);
    cudaFreeArray(array);
}

// Run by the test that sets CUDA_CPU_CHECKED=1 (skipped otherwise).
TEST(EnvironmentChecked, TheEnvironmentTurnsTheModeOn) {
    if (std::getenv("CUDA_CPU_CHECKED") == nullptr) GTEST_SKIP() << "run with CUDA_CPU_CHECKED=1";
    EXPECT_EQ(cudaCpuCheckedMode(), 1);
}

}  // namespace
