/*
 * Provides cudaCreateChannelDesc<T>() for the texel types listed below through specialisations of
 * cudaCpuChannelOf. The primary template is declared but never defined, so a type without a
 * specialisation fails to compile.
 */
#pragma once
// cudaCreateChannelDesc<T>(): the channel descriptor of a texel type.

#include "cuda_runtime_api.h"

#if defined(__cplusplus)
template <class T>
struct cudaCpuChannelOf;

// Each specialisation repeats the channel width in the first n channels and leaves the rest 0:
// float2 gives (32, 32, 0, 0, float), and uchar4 gives (8, 8, 8, 8, unsigned).
#define CUDA_CPU_CHANNEL(T, bits, n, kind)                                                                       \
    template <>                                                                                                  \
    struct cudaCpuChannelOf<T> {                                                                                 \
        static cudaChannelFormatDesc desc() {                                                                    \
            return cudaCreateChannelDesc(bits, (n) > 1 ? (bits) : 0, (n) > 2 ? (bits) : 0, (n) > 3 ? (bits) : 0, \
                                         kind);                                                                  \
        }                                                                                                        \
    };
// A scalar and its 1-vector form give the same one-channel descriptor, and plain char is listed as
// signed.
CUDA_CPU_CHANNEL(float, 32, 1, cudaChannelFormatKindFloat)
CUDA_CPU_CHANNEL(float1, 32, 1, cudaChannelFormatKindFloat)
CUDA_CPU_CHANNEL(float2, 32, 2, cudaChannelFormatKindFloat)
CUDA_CPU_CHANNEL(float4, 32, 4, cudaChannelFormatKindFloat)
CUDA_CPU_CHANNEL(int, 32, 1, cudaChannelFormatKindSigned)
CUDA_CPU_CHANNEL(int2, 32, 2, cudaChannelFormatKindSigned)
CUDA_CPU_CHANNEL(int4, 32, 4, cudaChannelFormatKindSigned)
CUDA_CPU_CHANNEL(unsigned int, 32, 1, cudaChannelFormatKindUnsigned)
CUDA_CPU_CHANNEL(uint2, 32, 2, cudaChannelFormatKindUnsigned)
CUDA_CPU_CHANNEL(uint4, 32, 4, cudaChannelFormatKindUnsigned)
CUDA_CPU_CHANNEL(short, 16, 1, cudaChannelFormatKindSigned)
CUDA_CPU_CHANNEL(unsigned short, 16, 1, cudaChannelFormatKindUnsigned)
CUDA_CPU_CHANNEL(ushort4, 16, 4, cudaChannelFormatKindUnsigned)
CUDA_CPU_CHANNEL(char, 8, 1, cudaChannelFormatKindSigned)
CUDA_CPU_CHANNEL(signed char, 8, 1, cudaChannelFormatKindSigned)
CUDA_CPU_CHANNEL(unsigned char, 8, 1, cudaChannelFormatKindUnsigned)
CUDA_CPU_CHANNEL(uchar2, 8, 2, cudaChannelFormatKindUnsigned)
CUDA_CPU_CHANNEL(uchar4, 8, 4, cudaChannelFormatKindUnsigned)
#undef CUDA_CPU_CHANNEL

template <class T>
inline cudaChannelFormatDesc cudaCreateChannelDesc() {
    // T is resolved at compile time; the descriptor itself comes from the runtime's five-argument
    // cudaCreateChannelDesc.
    return cudaCpuChannelOf<T>::desc();
}
#endif
