// The instance's view of its buffer pool, sized by the pipeline-output
// buffers it currently holds.

#include "effect/GenericEffect.h"

RenderBufferManager* GenericEffect::getOrCreateBufferMgr(const void* dstImgBuffer, int width, int height) {
    return buffers.pool.getOrCreate(dstImgBuffer, width, height, buffers.pipelines.pipelineCount());
}

void GenericEffect::flushBufferPoolExcept(const RenderBufferManager* keep) { buffers.pool.flushExcept(keep); }
