// The instance's view of its buffer pool: capacity from the frame size and
// the pipeline-output buffers it currently holds.

#include "effect/GenericEffect.h"

std::size_t GenericEffect::calculateMaxPoolSize(int width, int height) const {
    return RenderBufferPool::calculateMaxPoolSize(width, height, pipelineOutputBuffers.size());
}

RenderBufferManager* GenericEffect::getOrCreateBufferMgr(const void* dstImgBuffer, int width, int height) {
    return bufferPool.getOrCreate(dstImgBuffer, width, height, pipelineOutputBuffers.size());
}

void GenericEffect::flushBufferPoolExcept(const RenderBufferManager* keep) { bufferPool.flushExcept(keep); }
