// Streams and events.

#include <chrono>
#include <thread>

#include "CudaTestSupport.h"

namespace {

class StreamsAndEvents : public CudaTest {};

TEST_F(StreamsAndEvents, StreamsAreCountedAndValidated) {
    cudaStream_t a = nullptr, b = nullptr;
    ASSERT_EQ(cudaStreamCreate(&a), cudaSuccess);
    // The non-blocking flag is accepted, but flag 0x80 is not.
    ASSERT_EQ(cudaStreamCreateWithFlags(&b, cudaStreamNonBlocking), cudaSuccess);
    // Absolute because the fixture makes earlier tests leave no stream live.
    EXPECT_EQ(cuda_cpu::liveCounts().streams, 2);
    EXPECT_EQ(cudaStreamSynchronize(a), cudaSuccess);
    // The null stream and cudaStreamPerThread are valid without being created.
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(cudaStreamPerThread), cudaSuccess);
    EXPECT_EQ(cudaStreamCreateWithFlags(&b, 0x80), cudaErrorInvalidValue);
    EXPECT_EQ(cudaStreamDestroy(a), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(b), cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(a), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaStreamDestroy(a), cudaErrorInvalidResourceHandle);
    // Destroy refuses null, though synchronize accepts it.
    EXPECT_EQ(cudaStreamDestroy(nullptr), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidResourceHandle);
}

TEST_F(StreamsAndEvents, EventsMeasureRealElapsedTime) {
    cudaStream_t stream = nullptr;
    ASSERT_EQ(cudaStreamCreate(&stream), cudaSuccess);
    cudaEvent_t start = nullptr, end = nullptr;
    ASSERT_EQ(cudaEventCreate(&start), cudaSuccess);
    ASSERT_EQ(cudaEventCreate(&end), cudaSuccess);
    float ms = -1;
    // Events that were never recorded have no time to compare.
    EXPECT_EQ(cudaEventElapsedTime(&ms, start, end), cudaErrorInvalidResourceHandle);  // not recorded yet

    ASSERT_EQ(cudaEventRecord(start, stream), cudaSuccess);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(cudaEventRecord(end, stream), cudaSuccess);
    ASSERT_EQ(cudaEventSynchronize(end), cudaSuccess);
    ASSERT_EQ(cudaEventElapsedTime(&ms, start, end), cudaSuccess);
    // 29 ms leaves room for timer rounding under the 30 ms sleep; 2000 ms allows for a loaded
    // machine.
    EXPECT_GE(ms, 29.0f);
    EXPECT_LT(ms, 2000.0f);
    // Swapping the events gives a negative time.
    ASSERT_EQ(cudaEventElapsedTime(&ms, end, start), cudaSuccess);
    EXPECT_LE(ms, -29.0f);

    cudaEvent_t untimed = nullptr;
    ASSERT_EQ(cudaEventCreateWithFlags(&untimed, cudaEventDisableTiming), cudaSuccess);
    ASSERT_EQ(cudaEventRecord(untimed, stream), cudaSuccess);
    // An event created with cudaEventDisableTiming cannot take part in a timing.
    EXPECT_EQ(cudaEventElapsedTime(&ms, start, untimed), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cuda_cpu::liveCounts().events, 3);

    for (cudaEvent_t e : {start, end, untimed}) EXPECT_EQ(cudaEventDestroy(e), cudaSuccess);
    // Destroyed events can neither be destroyed nor recorded again.
    EXPECT_EQ(cudaEventDestroy(start), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaEventRecord(start, stream), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    (void)cudaGetLastError();
}

}  // namespace
