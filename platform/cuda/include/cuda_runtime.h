#pragma once
// The CUDA runtime API as the CPU runtime offers it: host functions, types,
// vector types, channel descriptors, and the device-side builtins, maths,
// atomics, texture fetches and surface accesses that kernels use. Kernel
// sources (.cu) compile unchanged as C++ against these headers.

#define CUDA_CPU_RUNTIME 1

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "host_defines.h"
#include "driver_types.h"
#include "vector_types.h"
#include "vector_functions.h"
#include "texture_types.h"
#include "surface_types.h"
#include "cuda_runtime_api.h"
#include "channel_descriptor.h"
#include "device_launch_parameters.h"
#include "device_functions.h"
#include "device_atomic_functions.h"
#include "texture_indirect_functions.h"
#include "surface_indirect_functions.h"
