/*
 * Copies a buffer using SSE2 non-temporal stores. memcpy first moves the destination up to a
 * 16-byte boundary. A loop then copies 64 bytes per step with unaligned loads and aligned
 * streaming stores. memcpy copies the remaining tail, and a store fence ends the copy.
 */
#include "StreamingCopy.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace cuda_cpu {

void streamingCopy(unsigned char* dst, const unsigned char* src, std::size_t n) {
    // Up to the first 16-byte boundary of the destination with memcpy.
    const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(dst) & 15)) & 15;
    if (n <= head + 64) {
        std::memcpy(dst, src, n);
        return;
    }
    std::memcpy(dst, src, head);
    dst += head;
    src += head;
    n -= head;
    auto* d = reinterpret_cast<__m128i*>(dst);
    for (; n >= 64; n -= 64, src += 64, d += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
        _mm_stream_si128(d, a);
        _mm_stream_si128(d + 1, b);
        _mm_stream_si128(d + 2, c);
        _mm_stream_si128(d + 3, e);
    }
    std::memcpy(d, src, n);
    _mm_sfence();
}

}  // namespace cuda_cpu
