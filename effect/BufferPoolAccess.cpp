// The instance's view of its buffer pool: capacity from the frame size and
// the pipeline-output buffers it currently holds.

#include "effect/GenericEffect.h"

std::size_t GenericEffect::calculateMaxPoolSize(int width, int height) const {
    return RenderBufferPool::calculateMaxPoolSize(width, height, buffers.pipelines.pipelineCount());
}

RenderBufferManager* GenericEffect::getOrCreateBufferMgr(const void* dstImgBuffer, int width, int height) {
    return buffers.pool.getOrCreate(dstImgBuffer, width, height, buffers.pipelines.pipelineCount());
}

void GenericEffect::flushBufferPoolExcept(const RenderBufferManager* keep) { buffers.pool.flushExcept(keep); }
