#pragma once
// Function and variable space qualifiers. On the CPU runtime kernels and
// device functions are ordinary C++ functions and device variables are
// ordinary globals, so the qualifiers only carry inlining hints.

#define __host__
#define __device__
// A kernel is inlined into the launch wrapper's thread loop (which is
// flattened); GCC's interprocedural cloning would put a specialised copy in
// its place that flattening then no longer inlines, so kernels are never
// cloned.
#if defined(__GNUC__) && !defined(__clang__)
#define __global__ __attribute__((noclone))
#else
#define __global__
#endif
#define __constant__
#define __managed__
#define __forceinline__ inline __attribute__((always_inline))
#define __launch_bounds__(...)
#define __align__(n) __attribute__((aligned(n)))
#define __device_builtin__
#define __cudart_builtin__
