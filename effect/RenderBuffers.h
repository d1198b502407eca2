#pragma once
// The instance's render buffers: the pool of ping-pong buffer managers (and
// the one this render uses), the buffers between pipelines and executions,
// and the definition's device buffers.
//
// Touched only on the render thread under the render lock (the pool also
// under its own lock), or in construction and destruction.

#include "effect/DeviceBufferSet.h"
#include "effect/PipelineBuffers.h"
#include "effect/RenderBufferPool.h"

class RenderBufferManager;

struct RenderBuffers {
    RenderBufferPool pool;
    RenderBufferManager* current = nullptr;  // this render's manager
    PipelineBuffers pipelines;
    DeviceBufferSet device;
};
