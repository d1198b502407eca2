// One 1920x1080 float RGBA frame through the CPU CUDA runtime: the kernel
// shapes of the render path (one texture in, one surface out; three
// textures and the full eight-argument parameter set in), the copies into
// and out of CUDA arrays, and a plain memcpy of the same 33 MB for scale.

#include <kernel_launch.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr size_t ROW_BYTES = WIDTH * 16;
constexpr size_t FRAME_BYTES = ROW_BYTES * HEIGHT;

// Stand-ins with the sizes of the render path's kernel parameter blocks.
struct Block236 {
    int width, height;
    float rest[57];
};
struct Block16 {
    const char* a;
    const char* b;
};
struct Source {
    unsigned long long texture;
    char rest[48];
};
struct Block904 {
    Source sources[16];
    int count;
};
struct Block1212 {
    float floats[64];
    int ints[32];
    char rest[1212 - 64 * 4 - 32 * 4];
};
struct Block648 {
    char bytes[648];
};
struct Block200 {
    char bytes[200];
};

__global__ void copyKernel(cudaTextureObject_t input, cudaSurfaceObject_t output, int width, int height) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= width || y >= height) return;
    const float u = __fdiv_rn(x + 0.5f, static_cast<float>(width));
    const float v = __fdiv_rn(y + 0.5f, static_cast<float>(height));
    surf2Dwrite(tex2D<float4>(input, u, v), output, x * 16, y);
}

__global__ void threeSourceKernel(Block236 system, Block16 pipeline, cudaTextureObject_t working, Block904 sources,
                                  cudaSurfaceObject_t output, Block1212 animated, Block648 resources,
                                  Block200 buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    const float u = __fdiv_rn(x + 0.5f, static_cast<float>(system.width));
    const float v = __fdiv_rn(y + 0.5f, static_cast<float>(system.height));
    const float4 a = tex2D<float4>(sources.sources[0].texture, u, v);
    const float4 b = tex2D<float4>(sources.sources[1].texture, u, v);
    const float4 c = tex2D<float4>(sources.sources[2].texture, u, v);
    float4 out;
    switch (animated.ints[0]) {
        case 0:
            out = make_float4(a.x, a.y, a.z, 1.0f);
            break;
        case 5: {
            const float l = __fmaf_rn(b.z, 0.0722f, __fmaf_rn(b.x, 0.2126f, b.y * 0.7152f));
            out = make_float4(l, l, l, 1.0f);
            break;
        }
        case 6:
            out = u < 0.5f ? make_float4(a.x, a.y, a.z, 1.0f) : make_float4(0.2f * c.x, 0.2f * c.y, c.z, 1.0f);
            break;
        default:
            out = make_float4(animated.floats[0], animated.floats[1], animated.floats[2], animated.floats[3]);
    }
    surf2Dwrite(out, output, x * 16, y);
}

struct Frame {
    cudaArray_t in[3] = {};
    cudaArray_t out = nullptr;
    cudaTextureObject_t textures[3] = {};
    cudaSurfaceObject_t surface = 0;
    std::vector<float> host;

    Frame() : host(static_cast<size_t>(WIDTH) * HEIGHT * 4, 0.5f) {
        const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
        cudaTextureDesc tex{};
        tex.addressMode[0] = tex.addressMode[1] = cudaAddressModeClamp;
        tex.filterMode = cudaFilterModeLinear;
        tex.readMode = cudaReadModeElementType;
        tex.normalizedCoords = 1;
        for (int i = 0; i < 3; ++i) {
            cudaMallocArray(&in[i], &desc, WIDTH, HEIGHT, cudaArraySurfaceLoadStore);
            cudaMemcpy2DToArray(in[i], 0, 0, host.data(), ROW_BYTES, ROW_BYTES, HEIGHT, cudaMemcpyHostToDevice);
            cudaResourceDesc res{};
            res.resType = cudaResourceTypeArray;
            res.res.array.array = in[i];
            cudaCreateTextureObject(&textures[i], &res, &tex, nullptr);
        }
        cudaMallocArray(&out, &desc, WIDTH, HEIGHT, cudaArraySurfaceLoadStore);
        cudaResourceDesc res{};
        res.resType = cudaResourceTypeArray;
        res.res.array.array = out;
        cudaCreateSurfaceObject(&surface, &res);
    }
    ~Frame() {
        cudaDestroySurfaceObject(surface);
        cudaFreeArray(out);
        for (int i = 0; i < 3; ++i) {
            cudaDestroyTextureObject(textures[i]);
            cudaFreeArray(in[i]);
        }
    }
};

const dim3 BLOCK(16, 16);
const dim3 GRID((WIDTH + 15) / 16, (HEIGHT + 15) / 16);

void BM_PlainMemcpy(benchmark::State& state) {
    std::vector<char> a(FRAME_BYTES, 1), b(FRAME_BYTES, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}

void BM_TextureToSurfaceKernel(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        launchKernel(copyKernel, GRID, BLOCK, 0, nullptr, f.textures[0], f.surface, WIDTH, HEIGHT);
        cudaStreamSynchronize(nullptr);
    }
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}

void BM_ThreeSourceKernel(benchmark::State& state) {
    Frame f;
    Block236 system{};
    system.width = WIDTH;
    system.height = HEIGHT;
    Block904 sources{};
    for (int i = 0; i < 3; ++i) sources.sources[i].texture = f.textures[i];
    sources.count = 3;
    Block1212 animated{};
    animated.ints[0] = static_cast<int>(state.range(0));
    for (auto _ : state) {
        launchKernel(threeSourceKernel, GRID, BLOCK, 0, nullptr, system, Block16{}, 0ull, sources, f.surface, animated,
                     Block648{}, Block200{});
        cudaStreamSynchronize(nullptr);
    }
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}

void BM_HostToArray(benchmark::State& state) {
    Frame f;
    for (auto _ : state)
        cudaMemcpy2DToArrayAsync(f.out, 0, 0, f.host.data(), ROW_BYTES, ROW_BYTES, HEIGHT, cudaMemcpyHostToDevice, 0);
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}

void BM_ArrayToHost(benchmark::State& state) {
    Frame f;
    for (auto _ : state)
        cudaMemcpy2DFromArrayAsync(f.host.data(), ROW_BYTES, f.out, 0, 0, ROW_BYTES, HEIGHT, cudaMemcpyDeviceToHost, 0);
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}

// A work array allocated, filled and freed every frame.
void BM_ArrayPerFrame(benchmark::State& state) {
    std::vector<float> host(static_cast<size_t>(WIDTH) * HEIGHT * 4, 0.25f);
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    for (auto _ : state) {
        cudaArray_t a = nullptr;
        cudaMallocArray(&a, &desc, WIDTH, HEIGHT, cudaArraySurfaceLoadStore);
        cudaMemcpy2DToArrayAsync(a, 0, 0, host.data(), ROW_BYTES, ROW_BYTES, HEIGHT, cudaMemcpyHostToDevice, 0);
        cudaFreeArray(a);
    }
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}

BENCHMARK(BM_PlainMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureToSurfaceKernel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreeSourceKernel)->Arg(0)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostToArray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArrayToHost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArrayPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
