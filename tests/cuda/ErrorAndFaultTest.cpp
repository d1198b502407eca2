// Error codes and strings, the per-thread sticky last error, fault
// injection and the live counters.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "CudaTestSupport.h"

namespace {

class Errors : public CudaTest {};

TEST_F(Errors, StandardNamesAndStrings) {
    const struct {
        cudaError_t code;
        int value;
        const char* name;
        const char* text;
    } cases[] = {
        {cudaSuccess, 0, "cudaSuccess", "no error"},
        {cudaErrorInvalidValue, 1, "cudaErrorInvalidValue", "invalid argument"},
        {cudaErrorMemoryAllocation, 2, "cudaErrorMemoryAllocation", "out of memory"},
        {cudaErrorInvalidConfiguration, 9, "cudaErrorInvalidConfiguration", "invalid configuration argument"},
        {cudaErrorInvalidPitchValue, 12, "cudaErrorInvalidPitchValue", "invalid pitch argument"},
        {cudaErrorInvalidMemcpyDirection, 21, "cudaErrorInvalidMemcpyDirection", "invalid copy direction for memcpy"},
        {cudaErrorInvalidResourceHandle, 400, "cudaErrorInvalidResourceHandle", "invalid resource handle"},
        {cudaErrorIllegalAddress, 700, "cudaErrorIllegalAddress", "an illegal memory access was encountered"},
        {cudaErrorLaunchFailure, 719, "cudaErrorLaunchFailure", "unspecified launch failure"},
        {cudaErrorUnknown, 999, "cudaErrorUnknown", "unknown error"},
    };
    for (const auto& c : cases) {
        // The numbers matter because fault lists may give an error by number, as cudaFree:1:700
        // does below.
        EXPECT_EQ(static_cast<int>(c.code), c.value);
        EXPECT_STREQ(cudaGetErrorName(c.code), c.name);
        EXPECT_STREQ(cudaGetErrorString(c.code), c.text);
    }
    // A code outside the table gets a fallback string, not null.
    EXPECT_STREQ(cudaGetErrorString(static_cast<cudaError_t>(12345)), "unrecognized error code");
}

TEST_F(Errors, LastErrorIsStickyPerThreadUntilRead) {
    // 0x10 was never allocated, so the free fails and sets this thread's last error.
    EXPECT_EQ(cudaFree(reinterpret_cast<void*>(0x10)), cudaErrorInvalidValue);
    void* p = nullptr;
    ASSERT_EQ(cudaMalloc(&p, 16), cudaSuccess);  // a later success does not clear it
    // Peek leaves the error in place, so the second peek sees it too.
    EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidValue);

    cudaError_t seenElsewhere = cudaErrorUnknown;
    // A fresh thread has its own last error, which starts at success.
    std::thread([&] { seenElsewhere = cudaPeekAtLastError(); }).join();
    EXPECT_EQ(seenElsewhere, cudaSuccess);

    // The most recent failure wins.
    EXPECT_EQ(cudaStreamDestroy(nullptr), cudaErrorInvalidResourceHandle);
    // Get returns the error and resets it, so the following get is success.
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(cudaFree(p), cudaSuccess);
}

class FaultInjection : public CudaTest {};

TEST_F(FaultInjection, TheNthCallFailsWithTheChosenError) {
    // Arms the second call of cudaMallocArray. Without a count, the fault fires once, as the third
    // call shows.
    ASSERT_TRUE(cuda_cpu::injectFault("cudaMallocArray", 2, cudaErrorMemoryAllocation));
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    cudaArray_t a = nullptr, b = nullptr, c = nullptr;
    EXPECT_EQ(cudaMallocArray(&a, &desc, 4, 4), cudaSuccess);
    EXPECT_EQ(cudaMallocArray(&b, &desc, 4, 4), cudaErrorMemoryAllocation);
    // The failed call leaves the out handle null. The count of 2 covers only a and c, so it
    // allocated nothing.
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
    EXPECT_EQ(cudaMallocArray(&c, &desc, 4, 4), cudaSuccess);  // once only
    EXPECT_EQ(cuda_cpu::liveCounts().arrays, 2);
    EXPECT_EQ(cudaFreeArray(a), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(c), cudaSuccess);
}

TEST_F(FaultInjection, RepeatedAndPersistentFaults) {
    // The fifth argument is a count: calls 1 and 2 fail and call 3 succeeds.
    ASSERT_TRUE(cuda_cpu::injectFault("cudaStreamSynchronize", 1, cudaErrorLaunchFailure, 2));
    EXPECT_EQ(cudaStreamSynchronize(0), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaStreamSynchronize(0), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaStreamSynchronize(0), cudaSuccess);

    // A count of 0 keeps failing every call from the second on, here five times, until the faults
    // are cleared.
    ASSERT_TRUE(cuda_cpu::injectFault("cudaEventCreate", 2, cudaErrorUnknown, 0));
    cudaEvent_t e = nullptr;
    ASSERT_EQ(cudaEventCreate(&e), cudaSuccess);
    for (int i = 0; i < 5; ++i) {
        cudaEvent_t f = nullptr;
        EXPECT_EQ(cudaEventCreate(&f), cudaErrorUnknown);
    }
    cuda_cpu::clearFaults();
    // Clearing the fault first makes the destroy an unfaulted call. The read that follows drops
    // the sticky error left by the failed creates.
    EXPECT_EQ(cudaEventDestroy(e), cudaSuccess);
    (void)cudaGetLastError();
}

TEST_F(FaultInjection, SpecificationsParseNamesAndNumbers) {
    // Entries take the form name:nth:error with an optional :count and are separated by ';'. The
    // error is given by name or by number (700 is cudaErrorIllegalAddress), and the return value
    // is the number armed. cudaFree(nullptr) normally succeeds, so its failure shows the fault
    // fired.
    EXPECT_EQ(cudaCpuInjectFaults("cudaMalloc:1:cudaErrorMemoryAllocation; cudaFree:1:700:1"), 2);
    void* p = nullptr;
    EXPECT_EQ(cudaMalloc(&p, 8), cudaErrorMemoryAllocation);
    EXPECT_EQ(cudaFree(nullptr), cudaErrorIllegalAddress);
    cuda_cpu::clearFaults();

    // Missing fields, nth 0, an unknown error name, an empty name, a negative count, a non-numeric
    // nth, a misspelt call, a comma separator and a call that cannot be armed each make the whole
    // list return -1.
    for (const char* bad :
         {"cudaMalloc", "cudaMalloc:0:1", "cudaMalloc:1:cudaErrorNoSuchThing", ":1:1", "cudaMalloc:1:1:-2",
          "cudaMalloc:x:1", "cudaMallc:1:2", "cudaMalloc:1:2,cudaMallocHost:1:2", "cudaGetLastError:1:2"})
        EXPECT_EQ(cudaCpuInjectFaults(bad), -1) << bad;
    EXPECT_EQ(cudaMalloc(&p, 8), cudaSuccess);  // nothing was armed
    EXPECT_EQ(cudaFree(p), cudaSuccess);
    // A null name, and a name with no fault point, are refused through the C++ helper too.
    EXPECT_FALSE(cuda_cpu::injectFault(nullptr, 1, cudaErrorUnknown));
    EXPECT_FALSE(cuda_cpu::injectFault("cudaMallocManaged", 1, cudaErrorUnknown));
    (void)cudaGetLastError();
}

// Every runtime call with a fault point can be named in a fault list: the
// names are read from the runtime's sources, so a new fault point that the
// list of known names lacks is caught here.
TEST_F(FaultInjection, EveryFaultPointCanBeArmedByName) {
    std::set<std::string> names;
    // CUDA_RUNTIME_SOURCES is a directory path supplied to the build; each file in it is read
    // whole.
    for (const auto& entry : std::filesystem::directory_iterator(CUDA_RUNTIME_SOURCES)) {
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Searching again from at + 1 finds the next occurrence. Each quoted string starting with
        // cuda between the call and its ';' becomes a name; faultPoint("cudaMalloc", ...) yields
        // cudaMalloc.
        for (size_t at = text.find("faultPoint("); at != std::string::npos; at = text.find("faultPoint(", at + 1)) {
            const size_t end = text.find(';', at);
            for (size_t q = text.find("\"cuda", at); q < end; q = text.find("\"cuda", q + 1))
                names.insert(text.substr(q + 1, text.find('"', q + 1) - q - 1));
        }
    }
    // A floor of 30 stops the test from passing when the scan finds nothing, as it would with a
    // wrong directory.
    ASSERT_GE(names.size(), 30u);
    for (const std::string& name : names) {
        // The nth of one million never fires here; the test only checks that the name is accepted
        // and arms exactly one fault.
        EXPECT_EQ(cudaCpuInjectFaults((name + ":1000000:1").c_str()), 1) << name;
        cuda_cpu::clearFaults();
    }
}

// Run by ctest with CUDA_CPU_FAULTS="cudaMalloc:2:cudaErrorMemoryAllocation,cudaStreamCreate:1:999:2".
TEST(EnvironmentFaults, ArmedWhenTheRuntimeLoads) {
    const char* faultList = std::getenv("CUDA_CPU_FAULTS");
    // Plain runs without the variable, or with a different list, skip instead of failing.
    if (faultList == nullptr || std::strstr(faultList, "cudaMalloc:2:") == nullptr)
        GTEST_SKIP() << "needs CUDA_CPU_FAULTS";
    void* a = nullptr;
    void* b = nullptr;
    EXPECT_EQ(cudaMalloc(&a, 8), cudaSuccess);
    // The second cudaMalloc is armed, so b is never allocated and needs no free.
    EXPECT_EQ(cudaMalloc(&b, 8), cudaErrorMemoryAllocation);
    cudaStream_t s = nullptr;
    // 999 is cudaErrorUnknown and the count is 2, so two creates fail and the third succeeds.
    EXPECT_EQ(cudaStreamCreate(&s), cudaErrorUnknown);
    EXPECT_EQ(cudaStreamCreate(&s), cudaErrorUnknown);
    EXPECT_EQ(cudaStreamCreate(&s), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(s), cudaSuccess);
    EXPECT_EQ(cudaFree(a), cudaSuccess);
    (void)cudaGetLastError();
}

class LiveCounters : public CudaTest {};

TEST_F(LiveCounters, CountEveryKindOfObjectBackToZero) {
    // Counts are taken relative to this snapshot rather than as absolute values.
    const cudaCpuLiveCounts start = cuda_cpu::liveCounts();
    void* p = nullptr;
    ASSERT_EQ(cudaMalloc(&p, 100), cudaSuccess);
    cudaArray_t array = makeFloat4Array(8, 4, {}, cudaArraySurfaceLoadStore);
    const cudaTextureObject_t t = makeArrayTexture(array, cudaAddressModeClamp, cudaFilterModeLinear, true);
    const cudaSurfaceObject_t s = makeSurface(array);
    cudaStream_t stream = nullptr;
    cudaEvent_t event = nullptr;
    ASSERT_EQ(cudaStreamCreate(&stream), cudaSuccess);
    ASSERT_EQ(cudaEventCreate(&event), cudaSuccess);

    const cudaCpuLiveCounts live = cuda_cpu::liveCounts();
    EXPECT_EQ(live.allocations - start.allocations, 1);
    EXPECT_EQ(live.arrays - start.arrays, 1);
    EXPECT_EQ(live.textures - start.textures, 1);
    EXPECT_EQ(live.surfaces - start.surfaces, 1);
    EXPECT_EQ(live.streams - start.streams, 1);
    EXPECT_EQ(live.events - start.events, 1);
    // 100 bytes from cudaMalloc plus 8 * 4 float4 elements at 16 bytes each (512), 612 in all.
    // Textures, surfaces, streams and events add no bytes.
    EXPECT_EQ(live.bytes - start.bytes, 100 + 8 * 4 * 16);

    EXPECT_EQ(cudaEventDestroy(event), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    // Texture and surface are destroyed before the array they refer to.
    EXPECT_EQ(cudaDestroySurfaceObject(s), cudaSuccess);
    EXPECT_EQ(cudaDestroyTextureObject(t), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
    EXPECT_EQ(cudaFree(p), cudaSuccess);
    EXPECT_TRUE(sameCounts(cuda_cpu::liveCounts(), start));
}

}  // namespace
