#pragma once
// Working-image choice shared by the render test kernels' launchers: the
// explicit input texture of a later pass, else the source the pipeline
// position selects (the input, the previous effect execution's output, the
// previous pipeline's output, or this pipeline's own output on a repeat).

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"

inline cudaTextureObject_t chooseWorkingImage(const SystemParameters& s, const SourceConnections& c, int numInputs,
                                              cudaTextureObject_t explicitTexture) {
    if (explicitTexture) return explicitTexture;
    const int count = c.sourceCount;
    int index = -1;
    if (s.currentProcessExecution > 0) {
        index = s.currentPipeline + numInputs + 1;
    } else if (s.currentPipelineExecution > 0 && s.currentPipeline == 0) {
        index = numInputs;
    } else if (s.currentPipeline > 0) {
        index = s.currentPipeline + numInputs < count ? s.currentPipeline + numInputs : 0;
    } else {
        index = 0;
    }
    return (index >= 0 && index < count) ? (cudaTextureObject_t)c.sources[index].textureObject : 0;
}
