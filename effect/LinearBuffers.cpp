// Textures over the render path's linear buffers.

#include "effect/LinearBuffers.h"

#include "effect/TextureObjects.h"

cudaError_t createLinearTexture(cudaTextureObject_t& texture, float* buffer, int width, int height) {
    texture = 0;
    return createPitch2DTextureObject(buffer, width, height, linearPitchBytes(width), &texture);
}
