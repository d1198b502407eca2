/*
 * Builds each vector type from its components by aggregate initialisation, in the order x, y, z,
 * w. Apart from dim3 the structs have no constructors, so these functions are how C and C++ code
 * alike form a vector as a value. Being static inline, each including translation unit gets its
 * own internal-linkage copy, so the header can be included everywhere without duplicate symbols.
 */
#pragma once
// make_<type>N constructors of the built-in vector types.

#include "vector_types.h"

// The parameters already have the member type, so the braces never narrow. Any conversion from a
// wider argument happens at the call, under the usual C rules.
static inline char1 make_char1(char x) {
    char1 r = {x};
    return r;
}
static inline char2 make_char2(char x, char y) {
    char2 r = {x, y};
    return r;
}
static inline char3 make_char3(char x, char y, char z) {
    char3 r = {x, y, z};
    return r;
}
static inline char4 make_char4(char x, char y, char z, char w) {
    char4 r = {x, y, z, w};
    return r;
}
static inline uchar1 make_uchar1(unsigned char x) {
    uchar1 r = {x};
    return r;
}
static inline uchar2 make_uchar2(unsigned char x, unsigned char y) {
    uchar2 r = {x, y};
    return r;
}
static inline uchar3 make_uchar3(unsigned char x, unsigned char y, unsigned char z) {
    uchar3 r = {x, y, z};
    return r;
}
// TexelAs<uchar4> casts each float channel to unsigned char before passing it here, so this
// function only packs four bytes into one 4-byte-aligned value.
static inline uchar4 make_uchar4(unsigned char x, unsigned char y, unsigned char z, unsigned char w) {
    uchar4 r = {x, y, z, w};
    return r;
}
static inline short1 make_short1(short x) {
    short1 r = {x};
    return r;
}
static inline short2 make_short2(short x, short y) {
    short2 r = {x, y};
    return r;
}
static inline short3 make_short3(short x, short y, short z) {
    short3 r = {x, y, z};
    return r;
}
static inline short4 make_short4(short x, short y, short z, short w) {
    short4 r = {x, y, z, w};
    return r;
}
static inline ushort1 make_ushort1(unsigned short x) {
    ushort1 r = {x};
    return r;
}
static inline ushort2 make_ushort2(unsigned short x, unsigned short y) {
    ushort2 r = {x, y};
    return r;
}
static inline ushort3 make_ushort3(unsigned short x, unsigned short y, unsigned short z) {
    ushort3 r = {x, y, z};
    return r;
}
static inline ushort4 make_ushort4(unsigned short x, unsigned short y, unsigned short z, unsigned short w) {
    ushort4 r = {x, y, z, w};
    return r;
}
static inline int1 make_int1(int x) {
    int1 r = {x};
    return r;
}
static inline int2 make_int2(int x, int y) {
    int2 r = {x, y};
    return r;
}
static inline int3 make_int3(int x, int y, int z) {
    int3 r = {x, y, z};
    return r;
}
// TexelAs<int4> truncates each float channel toward zero with static_cast and then packs the
// results here.
static inline int4 make_int4(int x, int y, int z, int w) {
    int4 r = {x, y, z, w};
    return r;
}
static inline uint1 make_uint1(unsigned int x) {
    uint1 r = {x};
    return r;
}
static inline uint2 make_uint2(unsigned int x, unsigned int y) {
    uint2 r = {x, y};
    return r;
}
static inline uint3 make_uint3(unsigned int x, unsigned int y, unsigned int z) {
    uint3 r = {x, y, z};
    return r;
}
static inline uint4 make_uint4(unsigned int x, unsigned int y, unsigned int z, unsigned int w) {
    uint4 r = {x, y, z, w};
    return r;
}
static inline longlong1 make_longlong1(long long x) {
    longlong1 r = {x};
    return r;
}
static inline longlong2 make_longlong2(long long x, long long y) {
    longlong2 r = {x, y};
    return r;
}
static inline longlong3 make_longlong3(long long x, long long y, long long z) {
    longlong3 r = {x, y, z};
    return r;
}
static inline longlong4 make_longlong4(long long x, long long y, long long z, long long w) {
    longlong4 r = {x, y, z, w};
    return r;
}
static inline ulonglong1 make_ulonglong1(unsigned long long x) {
    ulonglong1 r = {x};
    return r;
}
static inline ulonglong2 make_ulonglong2(unsigned long long x, unsigned long long y) {
    ulonglong2 r = {x, y};
    return r;
}
static inline ulonglong3 make_ulonglong3(unsigned long long x, unsigned long long y, unsigned long long z) {
    ulonglong3 r = {x, y, z};
    return r;
}
// The result is 32 bytes at 16-byte alignment, as declared for ulonglong4.
static inline ulonglong4 make_ulonglong4(unsigned long long x, unsigned long long y, unsigned long long z,
                                         unsigned long long w) {
    ulonglong4 r = {x, y, z, w};
    return r;
}
// TexelAs<float1> keeps only the x channel of a sample and wraps it with this function.
static inline float1 make_float1(float x) {
    float1 r = {x};
    return r;
}
// TexelAs<float2> keeps the x and y channels of a sample through this function.
static inline float2 make_float2(float x, float y) {
    float2 r = {x, y};
    return r;
}
static inline float3 make_float3(float x, float y, float z) {
    float3 r = {x, y, z};
    return r;
}
// The texture sampler uses this both for the all-zero result of an unreadable sample and to return
// the four border-colour floats when a border-mode index falls outside the image.
static inline float4 make_float4(float x, float y, float z, float w) {
    float4 r = {x, y, z, w};
    return r;
}
static inline double1 make_double1(double x) {
    double1 r = {x};
    return r;
}
static inline double2 make_double2(double x, double y) {
    double2 r = {x, y};
    return r;
}
static inline double3 make_double3(double x, double y, double z) {
    double3 r = {x, y, z};
    return r;
}
// Like longlong4, double4 is 32 bytes but aligned only to 16.
static inline double4 make_double4(double x, double y, double z, double w) {
    double4 r = {x, y, z, w};
    return r;
}
