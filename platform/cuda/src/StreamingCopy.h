#pragma once
// Copies for frame-sized transfers: the destination is written with
// non-temporal stores, which do not read the destination's cache lines
// first and do not push the rest of the working set out of the cache. A
// frame is larger than the last-level cache, so nothing of it would still
// be cached when the next step reads it; a plain copy would move a third
// more memory.

#include <cstddef>

namespace cuda_cpu {

// Copies below this size (the whole transfer, not one call) use memcpy.
constexpr std::size_t STREAMING_COPY_BYTES = std::size_t(8) << 20;

// Copies n bytes; the regions do not overlap. Ends with a store fence, so
// the bytes are visible to other threads once the caller signals them.
void streamingCopy(unsigned char* dst, const unsigned char* src, std::size_t n);

}  // namespace cuda_cpu
