/*
 * Maps each CUDA intrinsic onto plain C++ arithmetic or the C maths library. As a result, the fast
 * forms (__expf, __sinf, __fdividef, ...) return the same results as their precise counterparts
 * rather than approximations. Bit reinterpretations go through memcpy, rounding conversions
 * through the libm rounding functions, and bit counts through GCC builtins. The min and max
 * overloads cover the integer and floating types that kernels call them with.
 */
#pragma once
// Device intrinsics and the device overloads of min/max. On the CPU the
// single-precision operations are IEEE correctly rounded, as the _rn
// intrinsics and nvcc's default precise division and square root are.

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "host_defines.h"

#if defined(__cplusplus)
// fmaf rounds once, after the multiply and the add.
__forceinline__ float __fmaf_rn(float a, float b, float c) { return fmaf(a, b, c); }
__forceinline__ float __fmul_rn(float a, float b) { return a * b; }
__forceinline__ float __fadd_rn(float a, float b) { return a + b; }
__forceinline__ float __fsub_rn(float a, float b) { return a - b; }
__forceinline__ float __fdiv_rn(float a, float b) { return a / b; }
__forceinline__ float __frcp_rn(float a) { return 1.0f / a; }
__forceinline__ float __fsqrt_rn(float a) { return sqrtf(a); }
__forceinline__ float __fdividef(float a, float b) { return a / b; }
__forceinline__ float fdividef(float a, float b) { return a / b; }
__forceinline__ double __fma_rn(double a, double b, double c) { return fma(a, b, c); }
__forceinline__ float __expf(float a) { return expf(a); }
__forceinline__ float __logf(float a) { return logf(a); }
__forceinline__ float __log2f(float a) { return log2f(a); }
__forceinline__ float __powf(float a, float b) { return powf(a, b); }
__forceinline__ float __sinf(float a) { return sinf(a); }
__forceinline__ float __cosf(float a) { return cosf(a); }
__forceinline__ float __tanf(float a) { return tanf(a); }
// Computed as powf(10, a), so it carries powf's rounding.
__forceinline__ float exp10f(float a) { return powf(10.0f, a); }
// Two roundings, one for the square root and one for the division, so the result can differ in the
// last bit from a correctly rounded value; 0 gives +inf.
__forceinline__ float rsqrtf(float a) { return 1.0f / sqrtf(a); }
// A NaN fails both comparisons and gives 0; 1.5 gives 1 and -0.2 gives 0.
__forceinline__ float __saturatef(float a) { return a >= 1.0f ? 1.0f : (a > 0.0f ? a : 0.0f); }

// memcpy copies the bits without breaking strict aliasing; 1.0f gives 0x3f800000.
__forceinline__ int __float_as_int(float f) {
    int i;
    memcpy(&i, &f, sizeof i);
    return i;
}
__forceinline__ unsigned int __float_as_uint(float f) {
    unsigned int i;
    memcpy(&i, &f, sizeof i);
    return i;
}
__forceinline__ float __int_as_float(int i) {
    float f;
    memcpy(&f, &i, sizeof f);
    return f;
}
__forceinline__ float __uint_as_float(unsigned int i) {
    float f;
    memcpy(&f, &i, sizeof f);
    return f;
}
__forceinline__ int __float2int_rn(float f) { return (int)nearbyintf(f); }
__forceinline__ int __float2int_rz(float f) { return (int)f; }
__forceinline__ int __float2int_rd(float f) { return (int)floorf(f); }
__forceinline__ int __float2int_ru(float f) { return (int)ceilf(f); }
__forceinline__ unsigned int __float2uint_rn(float f) { return (unsigned int)nearbyintf(f); }
__forceinline__ float __int2float_rn(int i) { return (float)i; }
__forceinline__ float __uint2float_rn(unsigned int i) { return (float)i; }
// a << 8 >> 8 keeps the low 24 bits, sign-extended, and the product is formed in 64 bits and then
// cut to 32; for example, 0x01000005 counts as 5.
__forceinline__ int __mul24(int a, int b) { return (int)((int64_t)(a << 8 >> 8) * (b << 8 >> 8)); }
// Both operands are masked to their low 24 bits, and the product wraps modulo 2^32.
__forceinline__ unsigned int __umul24(unsigned int a, unsigned int b) { return (a & 0xffffffu) * (b & 0xffffffu); }
__forceinline__ int __popc(unsigned int x) { return __builtin_popcount(x); }
__forceinline__ int __popcll(unsigned long long x) { return __builtin_popcountll(x); }
// __builtin_clz is undefined for zero, hence the explicit 32.
__forceinline__ int __clz(int x) { return x == 0 ? 32 : __builtin_clz((unsigned int)x); }
// Returns the 1-based position of the lowest set bit, or 0 for zero; 8 gives 4.
__forceinline__ int __ffs(int x) { return __builtin_ffs(x); }

__forceinline__ int min(int a, int b) { return a < b ? a : b; }
__forceinline__ unsigned int min(unsigned int a, unsigned int b) { return a < b ? a : b; }
__forceinline__ long long min(long long a, long long b) { return a < b ? a : b; }
__forceinline__ unsigned long long min(unsigned long long a, unsigned long long b) { return a < b ? a : b; }
// fminf and fmaxf return the other operand when one is NaN, unlike the ternary integer forms.
__forceinline__ float min(float a, float b) { return fminf(a, b); }
__forceinline__ double min(double a, double b) { return fmin(a, b); }
__forceinline__ int max(int a, int b) { return a > b ? a : b; }
__forceinline__ unsigned int max(unsigned int a, unsigned int b) { return a > b ? a : b; }
__forceinline__ long long max(long long a, long long b) { return a > b ? a : b; }
__forceinline__ unsigned long long max(unsigned long long a, unsigned long long b) { return a > b ? a : b; }
__forceinline__ float max(float a, float b) { return fmaxf(a, b); }
__forceinline__ double max(double a, double b) { return fmax(a, b); }
#endif
