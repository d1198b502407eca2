#pragma once
// The persistent worker threads that kernels and large copies run on.

#include <cstdint>

namespace cuda_cpu {

// Runs fn(context, begin, end) over [0, count) in chunks of `grain` items,
// on the pool's workers and the calling thread together; returns when every
// chunk has run. Any number of threads may call it at once.
using RangeFn = void (*)(void* context, std::uint64_t begin, std::uint64_t end);
void parallelFor(std::uint64_t count, std::uint64_t grain, RangeFn fn, void* context);

// Host threads the pool has (workers + the caller).
int parallelism();

// Spreads each later parallelFor over at most `threads` host threads (the
// caller included); 0 lifts the limit. For measuring how work scales.
void limitParallelism(int threads);

}  // namespace cuda_cpu
