#pragma once
// tex2D and friends on texture objects, as the hardware samples:
//   * normalised coordinates are scaled by the texture size; wrap and mirror
//     act on the normalised coordinate and exist only with normalised
//     coordinates (otherwise they behave as clamp);
//   * point filtering reads texel floor(x), floor(y);
//   * linear filtering shifts by half a texel, x_B = x - 0.5, and blends the
//     four texels around floor(x_B) with weights alpha = frac(x_B) held in
//     9-bit fixed point with 8 fractional bits (steps of 1/256), so a sample
//     at a texel centre returns that texel exactly;
//   * clamp repeats the edge texel, border returns the border colour.
// A zero handle reads zeros; any other handle that names no live texture
// also reads zeros and fails the launch with cudaErrorIllegalAddress.

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "cuda_cpu_checked.h"
#include "cuda_cpu_handle_cache.h"
#include "cuda_cpu_objects.h"
#include "device_launch_parameters.h"
#include "host_defines.h"
#include "vector_functions.h"

#if defined(__cplusplus)
namespace cuda_cpu {

// How far ahead along a row texture and surface accesses prefetch, in bytes.
constexpr int PREFETCH_DISTANCE = 512;

inline float loadChannel(const unsigned char* p, int index, int bits, int kind, bool normalise) {
    switch (bits) {
        case 8:
            if (kind == cudaChannelFormatKindSigned) {
                const float v = static_cast<float>(reinterpret_cast<const int8_t*>(p)[index]);
                return normalise ? fmaxf(v / 127.0f, -1.0f) : v;
            } else {
                const float v = static_cast<float>(p[index]);
                return normalise ? v / 255.0f : v;
            }
        case 16: {
            if (kind == cudaChannelFormatKindSigned) {
                int16_t raw;
                memcpy(&raw, p + 2 * index, 2);
                return normalise ? fmaxf(raw / 32767.0f, -1.0f) : static_cast<float>(raw);
            }
            uint16_t raw;
            memcpy(&raw, p + 2 * index, 2);
            return normalise ? raw / 65535.0f : static_cast<float>(raw);
        }
        default: {
            if (kind == cudaChannelFormatKindFloat) {
                float v;
                memcpy(&v, p + 4 * index, 4);
                return v;
            }
            if (kind == cudaChannelFormatKindSigned) {
                int32_t v;
                memcpy(&v, p + 4 * index, 4);
                return static_cast<float>(v);
            }
            uint32_t v;
            memcpy(&v, p + 4 * index, 4);
            return static_cast<float>(v);
        }
    }
}

// Texel (i, j) of a format other than float4, both already inside the image.
__attribute__((noinline)) inline float4 loadOtherTexel(const ObjectSlot& s, const unsigned char* p) {
    float4 r;
    if (s.format == FORMAT_FLOAT1) {
        memcpy(&r.x, p, 4);
        r.y = 0.0f;
        r.z = 0.0f;
        r.w = 1.0f;
        return r;
    }
    const bool normalise = s.readMode == cudaReadModeNormalizedFloat;
    const int n = s.view.channels;
    r.x = loadChannel(p, 0, s.view.channelBits, s.view.channelKind, normalise);
    r.y = n > 1 ? loadChannel(p, 1, s.view.channelBits, s.view.channelKind, normalise) : 0.0f;
    r.z = n > 2 ? loadChannel(p, 2, s.view.channelBits, s.view.channelKind, normalise) : 0.0f;
    r.w = n > 3 ? loadChannel(p, 3, s.view.channelBits, s.view.channelKind, normalise) : 1.0f;
    return r;
}

__forceinline__ float4 loadTexel(const ObjectSlot& s, int64_t i, int64_t j) {
    const unsigned char* p = s.view.base + static_cast<size_t>(j) * s.view.pitch +
                             static_cast<size_t>(i) * static_cast<size_t>(s.view.elementSize);
    if (s.format != FORMAT_FLOAT4) return loadOtherTexel(s, p);
    // Neighbouring CUDA threads read the texels that follow: fetch them early
    // (a prefetch never faults, even past the image).
    __builtin_prefetch(p + PREFETCH_DISTANCE);
    float4 r;
    memcpy(&r, p, sizeof r);
    return r;
}

// Applies an address mode to a texel index; false when the index falls
// outside a border-mode texture. Wrap and mirror have already been applied
// to the coordinate, so their remaining out-of-range neighbours (one texel
// past an edge) wrap or repeat the edge respectively.
__forceinline__ bool addressTexel(int64_t& i, int64_t n, int mode) {
    if (i >= 0 && i < n) return true;
    switch (mode) {
        case cudaAddressModeBorder:
            return false;
        case cudaAddressModeWrap:
            i %= n;
            if (i < 0) i += n;
            return true;
        default:
            i = i < 0 ? 0 : n - 1;
            return true;
    }
}

__forceinline__ float4 texelOrBorder(const ObjectSlot& s, int64_t i, int64_t j) {
    if (static_cast<uint64_t>(i) < static_cast<uint64_t>(s.view.width) &&
        static_cast<uint64_t>(j) < static_cast<uint64_t>(s.view.height))
        return loadTexel(s, i, j);
    if (!addressTexel(i, s.view.width, s.addressMode[0]) || !addressTexel(j, s.view.height, s.addressMode[1]))
        return make_float4(s.borderColor[0], s.borderColor[1], s.borderColor[2], s.borderColor[3]);
    return loadTexel(s, i, j);
}

// floor(x) for |x| <= 2^24, without a libm call.
__forceinline__ int64_t floorToInt(float x) {
    const int64_t i = static_cast<int64_t>(x);
    return i - (x < static_cast<float>(i) ? 1 : 0);
}

// Keeps coordinates finite and in the range floorToInt handles; a NaN
// coordinate reads like the lowest coordinate.
__forceinline__ float sanitiseCoordinate(float x) {
    x = x > -16777216.0f ? x : -16777216.0f;
    return x < 16777216.0f ? x : 16777216.0f;
}

// Normalised coordinate -> texel-space coordinate for one dimension.
__forceinline__ float scaleCoordinate(float u, int mode, float size) {
    if (mode == cudaAddressModeWrap || mode == cudaAddressModeMirror) {
        u = sanitiseCoordinate(u);
        const int64_t f = floorToInt(u);
        u -= static_cast<float>(f);
        if (mode == cudaAddressModeMirror && (f & 1)) u = 1.0f - u;
    }
    return u * size;
}

// Bilinear blend of the four texels from (i0, j0) with weights wa, wb.
__attribute__((noinline)) inline float4 blendTexels(const ObjectSlot& s, int64_t i0, int64_t j0, float wa, float wb) {
    const float4 t00 = texelOrBorder(s, i0, j0);
    const float4 t10 = texelOrBorder(s, i0 + 1, j0);
    const float4 t01 = texelOrBorder(s, i0, j0 + 1);
    const float4 t11 = texelOrBorder(s, i0 + 1, j0 + 1);
    const float w00 = (1.0f - wa) * (1.0f - wb);
    const float w10 = wa * (1.0f - wb);
    const float w01 = (1.0f - wa) * wb;
    const float w11 = wa * wb;
    return make_float4(
        w00 * t00.x + w10 * t10.x + w01 * t01.x + w11 * t11.x, w00 * t00.y + w10 * t10.y + w01 * t01.y + w11 * t11.y,
        w00 * t00.z + w10 * t10.z + w01 * t01.z + w11 * t11.z, w00 * t00.w + w10 * t10.w + w01 * t01.w + w11 * t11.w);
}

// Every sample, exactly as the hardware takes it. Out of line: the fast
// paths below inline at every sample site of a kernel, and keeping this
// one out keeps those sites small enough that the whole kernel still
// inlines into the launch wrapper's thread loop.
__attribute__((noinline)) inline float4 sampleTextureExact(const ObjectSlot& s, float x, float y) {
    if (s.singleTexel) return loadTexel(s, 0, 0);  // a 1x1 default or constant texture
    if (s.foldsCoordinates) {
        x = scaleCoordinate(x, s.addressMode[0], s.widthF);
        y = scaleCoordinate(y, s.addressMode[1], s.heightF);
    } else {
        x *= s.scaleX;
        y *= s.scaleY;
    }
    // Far-off and non-finite coordinates (rare) are brought into range first.
    if (!(fabsf(x) < 8388608.0f && fabsf(y) < 8388608.0f)) {
        x = sanitiseCoordinate(x);
        y = sanitiseCoordinate(y);
    }
    if (s.filterMode == cudaFilterModePoint) return texelOrBorder(s, floorToInt(x), floorToInt(y));

    const float xb = x - 0.5f;
    const float yb = y - 0.5f;
    const int64_t i0 = floorToInt(xb);
    const int64_t j0 = floorToInt(yb);
    // Weights in 1/256 steps, rounded to nearest: 0 ... 256.
    const int a = static_cast<int>((xb - static_cast<float>(i0)) * 256.0f + 0.5f);
    const int b = static_cast<int>((yb - static_cast<float>(j0)) * 256.0f + 0.5f);
    // Whole weights (a texel centre, give or take 1/512 texel) read one texel.
    if ((a & 255) == 0 && (b & 255) == 0) return texelOrBorder(s, i0 + (a >> 8), j0 + (b >> 8));
    return blendTexels(s, i0, j0, a * (1.0f / 256.0f), b * (1.0f / 256.0f));
}

// The common sample: float4 texels, a point-filtered position inside the
// image, or a linear-filtered one whose weights round to whole texels (a
// texel centre, give or take 1/512 texel: kernels computing u = (x + 0.5) / w
// land an ulp or so beside the centre). Such a sample reads one texel
// straight from its row. For the samples it takes it gives exactly what
// sampleTextureExact gives: inside the image no address mode applies, floor
// of a non-negative position is its truncation, and the weights are computed
// with the same operations. The two coordinates are independent, so the
// row and the column are worked out apart (a row serves every sample along
// it).

// The texel index i that coordinate x (scaled by `scale`) reads along an
// axis of `size` texels (`sizeF` as a float); false when it cannot be read
// directly.
__forceinline__ bool directIndex(float x, float scale, float sizeF, int size, bool linear, int& i) {
    x *= scale;
    if (linear) x -= 0.5f;
    // Also false for NaN.
    if (!(x >= 0.0f && x < sizeF)) return false;
    i = static_cast<int>(x);
    if (linear) {
        const int a = static_cast<int>((x - static_cast<float>(i)) * 256.0f + 0.5f);
        if ((a & 255) != 0) return false;
        i += a >> 8;
        if (i >= size) return false;
    }
    return true;
}

// The texel row a direct sample at row coordinate y reads, or null.
__forceinline__ const unsigned char* directRow(const ObjectSlot& s, float y) {
    int j;
    if (!directIndex(y, s.scaleY, s.heightF, s.view.height, s.filterMode == cudaFilterModeLinear, j)) return nullptr;
    return s.view.base + static_cast<size_t>(j) * s.view.pitch;
}

__forceinline__ float4 loadDirect(const unsigned char* row, int i) {
    const unsigned char* p = row + static_cast<size_t>(i) * 16u;
    // Neighbouring CUDA threads read the texels that follow.
    __builtin_prefetch(p + PREFETCH_DISTANCE);
    float4 r;
    memcpy(&r, p, sizeof r);
    return r;
}

// The texel column a direct sample at column coordinate x reads.
__forceinline__ bool directColumn(const ObjectSlot& s, float x, int& i) {
    return directIndex(x, s.scaleX, s.widthF, s.view.width, s.filterMode == cudaFilterModeLinear, i);
}

// Reads the sample into r and returns true when it is a direct one.
__forceinline__ bool sampleDirect(const ObjectSlot& s, float x, float y, float4& r) {
    if (!s.directFetch) return false;
    const unsigned char* row = directRow(s, y);
    int i;
    if (row == nullptr || !directColumn(s, x, i)) return false;
    r = loadDirect(row, i);
    return true;
}

__forceinline__ float4 sampleTexture(const ObjectSlot& s, float x, float y) {
    float4 r;
    if (sampleDirect(s, x, y, r)) return r;
    return sampleTextureExact(s, x, y);
}

// Points entry c at the texel row of row coordinate y (whose bits are
// `bits`), or at none when samples along it cannot be read directly (or the
// texture is never read directly). Out of line: it runs once per row.
__attribute__((noinline)) inline void enterTextureRow(CachedObject& c, float y, uint32_t bits) {
    const ObjectSlot& s = *c.slot;
    c.rowKey = rowKeyOf(bits);
    c.row = s.directFetch ? directRow(s, y) : nullptr;
}

// sampleTexture through a cache entry: the row of a direct sample is worked
// out once per row coordinate.
__forceinline__ float4 sampleCached(CachedObject& c, float x, float y) {
    uint32_t bits;
    memcpy(&bits, &y, sizeof bits);
    if (__builtin_expect(c.rowKey != rowKeyOf(bits), 0)) enterTextureRow(c, y, bits);
    int i;
    if (__builtin_expect(c.row != nullptr, 1) && directColumn(*c.slot, x, i)) return loadDirect(c.row, i);
    return sampleTextureExact(*c.slot, x, y);
}

__forceinline__ const ObjectSlot* textureFor(cudaTextureObject_t handle) {
    const ObjectSlot* s = resolveObject(handle, OBJECT_TEXTURE);
    if (s == nullptr && handle != 0) raiseLaunchFault(cudaErrorIllegalAddress);
    return s;
}

// A sample in checked mode: the handle names a live texture and the
// coordinates are numbers, else a violation (reading zeros).
__attribute__((noinline, cold)) inline float4 sampleWithChecks(cudaTextureObject_t handle, float x, float y) {
    const ObjectSlot* s = resolveObject(handle, OBJECT_TEXTURE);
    if (s == nullptr) {
        noteViolation(handle == 0 ? cudaCpuViolationNullTexture : cudaCpuViolationStaleTexture, nullptr, handle, x, y);
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (x != x || y != y) {
        noteViolation(cudaCpuViolationNanCoordinate, nullptr, handle, s->view.width, s->view.height, x, y);
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return sampleTexture(*s, x, y);
}

// A sample outside a launch, or of a handle that names no live texture, or
// any sample in checked mode.
__attribute__((noinline)) inline float4 sampleUncached(cudaTextureObject_t handle, float x, float y) {
    if (checkedMode()) return sampleWithChecks(handle, x, y);
    const ObjectSlot* s = textureFor(handle);
    if (s == nullptr) return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    return sampleTexture(*s, x, y);
}

// Any sample of any texture handle.
__forceinline__ float4 sampleHandle(cudaTextureObject_t handle, float x, float y) {
    CachedObject* c = cachedObject(handleCache()->textures, handle, OBJECT_TEXTURE);
    if (__builtin_expect(c != nullptr, 1)) return sampleCached(*c, x, y);
    return sampleUncached(handle, x, y);
}

template <class T>
struct TexelAs;
template <>
struct TexelAs<float4> {
    static float4 from(float4 v) { return v; }
};
template <>
struct TexelAs<float> {
    static float from(float4 v) { return v.x; }
};
template <>
struct TexelAs<float1> {
    static float1 from(float4 v) { return make_float1(v.x); }
};
template <>
struct TexelAs<float2> {
    static float2 from(float4 v) { return make_float2(v.x, v.y); }
};
template <>
struct TexelAs<int> {
    static int from(float4 v) { return static_cast<int>(v.x); }
};
template <>
struct TexelAs<unsigned int> {
    static unsigned int from(float4 v) { return static_cast<unsigned int>(v.x); }
};
template <>
struct TexelAs<int4> {
    static int4 from(float4 v) {
        return make_int4(static_cast<int>(v.x), static_cast<int>(v.y), static_cast<int>(v.z), static_cast<int>(v.w));
    }
};
template <>
struct TexelAs<uchar4> {
    static uchar4 from(float4 v) {
        return make_uchar4(static_cast<unsigned char>(v.x), static_cast<unsigned char>(v.y),
                           static_cast<unsigned char>(v.z), static_cast<unsigned char>(v.w));
    }
};

}  // namespace cuda_cpu

template <class T>
__forceinline__ T tex2D(cudaTextureObject_t texObject, float x, float y) {
    return cuda_cpu::TexelAs<T>::from(cuda_cpu::sampleHandle(texObject, x, y));
}

template <class T>
__forceinline__ void tex2D(T* result, cudaTextureObject_t texObject, float x, float y) {
    *result = tex2D<T>(texObject, x, y);
}

// Textures here have no mipmap levels: every level reads level 0.
template <class T>
__forceinline__ T tex2DLod(cudaTextureObject_t texObject, float x, float y, float level) {
    return tex2D<T>(texObject, x, y);
}
#endif
