#pragma once
// Helpers shared by the runtime tests.

#include <cuda_runtime.h>
#include <cuda_cpu_testing.h>
#include <gtest/gtest.h>

#include <vector>

// Every test starts with no pending error and must leave no live object,
// no armed fault and no pending error behind.
class CudaTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    cudaCpuLiveCounts before_{};
};

// A float RGBA array filled from `pixels` (width * height * 4 floats).
cudaArray_t makeFloat4Array(int width, int height, const std::vector<float>& pixels, unsigned flags = 0);

cudaTextureObject_t makeArrayTexture(cudaArray_t array, cudaTextureAddressMode mode, cudaTextureFilterMode filter,
                                     bool normalized);

cudaSurfaceObject_t makeSurface(cudaArray_t array);

bool sameCounts(const cudaCpuLiveCounts& a, const cudaCpuLiveCounts& b);
