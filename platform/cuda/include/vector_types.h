/*
 * Defines the fixed-size vector structs with explicit alignments, and dim3, the launch-shape type.
 * Members are laid out x, y, z, w with no padding between them. Every declared alignment divides
 * the struct's size, so sizeof is always the component count times the element size. Each struct
 * is followed by a typedef so that C code can name it without the struct keyword.
 */
#pragma once
// Built-in vector types of the CUDA runtime API, with their device alignments.

struct __attribute__((aligned(1))) char1 {
    char x;
};
typedef struct char1 char1;
struct __attribute__((aligned(2))) char2 {
    char x;
    char y;
};
typedef struct char2 char2;
struct __attribute__((aligned(1))) char3 {
    char x;
    char y;
    char z;
};
typedef struct char3 char3;
// char4 is aligned to its full size of 4 bytes, unlike char3.
struct __attribute__((aligned(4))) char4 {
    char x;
    char y;
    char z;
    char w;
};
typedef struct char4 char4;

struct __attribute__((aligned(1))) uchar1 {
    unsigned char x;
};
typedef struct uchar1 uchar1;
struct __attribute__((aligned(2))) uchar2 {
    unsigned char x;
    unsigned char y;
};
typedef struct uchar2 uchar2;
struct __attribute__((aligned(1))) uchar3 {
    unsigned char x;
    unsigned char y;
    unsigned char z;
};
typedef struct uchar3 uchar3;
struct __attribute__((aligned(4))) uchar4 {
    unsigned char x;
    unsigned char y;
    unsigned char z;
    unsigned char w;
};
typedef struct uchar4 uchar4;

struct __attribute__((aligned(2))) short1 {
    short x;
};
typedef struct short1 short1;
struct __attribute__((aligned(4))) short2 {
    short x;
    short y;
};
typedef struct short2 short2;
struct __attribute__((aligned(2))) short3 {
    short x;
    short y;
    short z;
};
typedef struct short3 short3;
// Four shorts make 8 bytes, and the struct is aligned to all 8.
struct __attribute__((aligned(8))) short4 {
    short x;
    short y;
    short z;
    short w;
};
typedef struct short4 short4;

struct __attribute__((aligned(2))) ushort1 {
    unsigned short x;
};
typedef struct ushort1 ushort1;
struct __attribute__((aligned(4))) ushort2 {
    unsigned short x;
    unsigned short y;
};
typedef struct ushort2 ushort2;
struct __attribute__((aligned(2))) ushort3 {
    unsigned short x;
    unsigned short y;
    unsigned short z;
};
typedef struct ushort3 ushort3;
struct __attribute__((aligned(8))) ushort4 {
    unsigned short x;
    unsigned short y;
    unsigned short z;
    unsigned short w;
};
typedef struct ushort4 ushort4;

struct __attribute__((aligned(4))) int1 {
    int x;
};
typedef struct int1 int1;
struct __attribute__((aligned(8))) int2 {
    int x;
    int y;
};
typedef struct int2 int2;
struct __attribute__((aligned(4))) int3 {
    int x;
    int y;
    int z;
};
typedef struct int3 int3;
// Aligned to its full 16 bytes; TexelAs<int4> builds it through make_int4.
struct __attribute__((aligned(16))) int4 {
    int x;
    int y;
    int z;
    int w;
};
typedef struct int4 int4;

struct __attribute__((aligned(4))) uint1 {
    unsigned int x;
};
typedef struct uint1 uint1;
struct __attribute__((aligned(8))) uint2 {
    unsigned int x;
    unsigned int y;
};
typedef struct uint2 uint2;
struct __attribute__((aligned(4))) uint3 {
    unsigned int x;
    unsigned int y;
    unsigned int z;
};
typedef struct uint3 uint3;
struct __attribute__((aligned(16))) uint4 {
    unsigned int x;
    unsigned int y;
    unsigned int z;
    unsigned int w;
};
typedef struct uint4 uint4;

struct __attribute__((aligned(8))) longlong1 {
    long long x;
};
typedef struct longlong1 longlong1;
struct __attribute__((aligned(16))) longlong2 {
    long long x;
    long long y;
};
typedef struct longlong2 longlong2;
struct __attribute__((aligned(8))) longlong3 {
    long long x;
    long long y;
    long long z;
};
typedef struct longlong3 longlong3;
// Four 8-byte members make 32 bytes, but the alignment stops at 16, as it does for ulonglong4 and
// double4.
struct __attribute__((aligned(16))) longlong4 {
    long long x;
    long long y;
    long long z;
    long long w;
};
typedef struct longlong4 longlong4;

struct __attribute__((aligned(8))) ulonglong1 {
    unsigned long long x;
};
typedef struct ulonglong1 ulonglong1;
struct __attribute__((aligned(16))) ulonglong2 {
    unsigned long long x;
    unsigned long long y;
};
typedef struct ulonglong2 ulonglong2;
struct __attribute__((aligned(8))) ulonglong3 {
    unsigned long long x;
    unsigned long long y;
    unsigned long long z;
};
typedef struct ulonglong3 ulonglong3;
struct __attribute__((aligned(16))) ulonglong4 {
    unsigned long long x;
    unsigned long long y;
    unsigned long long z;
    unsigned long long w;
};
typedef struct ulonglong4 ulonglong4;

struct __attribute__((aligned(4))) float1 {
    float x;
};
typedef struct float1 float1;
struct __attribute__((aligned(8))) float2 {
    float x;
    float y;
};
typedef struct float2 float2;
struct __attribute__((aligned(4))) float3 {
    float x;
    float y;
    float z;
};
typedef struct float3 float3;
// A float4 is 16 bytes at 16-byte alignment. The sampler copies whole texels into it with memcpy,
// and loadDirect steps 16 bytes per texel along a row, which matches sizeof(float4).
struct __attribute__((aligned(16))) float4 {
    float x;
    float y;
    float z;
    float w;
};
typedef struct float4 float4;

struct __attribute__((aligned(8))) double1 {
    double x;
};
typedef struct double1 double1;
struct __attribute__((aligned(16))) double2 {
    double x;
    double y;
};
typedef struct double2 double2;
struct __attribute__((aligned(8))) double3 {
    double x;
    double y;
    double z;
};
typedef struct double3 double3;
struct __attribute__((aligned(16))) double4 {
    double x;
    double y;
    double z;
    double w;
};
typedef struct double4 double4;

// Launch shape: in C++ any dimension left out defaults to 1, so dim3(64) is 64 x 1 x 1.
struct dim3 {
    unsigned int x, y, z;
#if defined(__cplusplus)
    constexpr dim3(unsigned int vx = 1, unsigned int vy = 1, unsigned int vz = 1) : x(vx), y(vy), z(vz) {}
    // Converts implicitly to and from uint3, so either type can be passed where the other is
    // expected.
    constexpr dim3(uint3 v) : x(v.x), y(v.y), z(v.z) {}
    constexpr operator uint3() const { return uint3{x, y, z}; }
#endif
};
// Without C++ the struct has no constructors, so no default of 1 applies and C code must set all
// three members.
typedef struct dim3 dim3;
