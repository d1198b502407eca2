#pragma once
// Function and variable space qualifiers. On the CPU runtime kernels and
// device functions are ordinary C++ functions and device variables are
// ordinary globals, so the qualifiers only carry inlining hints.

#define __host__
#define __device__
#define __global__
#define __constant__
#define __managed__
#define __forceinline__ inline __attribute__((always_inline))
#define __launch_bounds__(...)
#define __align__(n) __attribute__((aligned(n)))
#define __device_builtin__
#define __cudart_builtin__
