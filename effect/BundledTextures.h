#pragma once
// The textures shipped inside the plug-in, decoded once per instance from
// the bundle's embedded table and handed to kernels in the BundledResources
// block. A resource that is missing from the table or cannot be decoded is
// logged and left out.
//
// Touched only on the render thread under the render lock, or in
// construction and destruction.

#include <string>
#include <vector>

#include <cuda_runtime.h>

#include "definition/XMLEffectDefinition.h"
#include "gpu/KernelParameters.h"

class BundledTextures {
  public:
    using Defs = std::vector<XMLEffectDefinition::ResourceDef>;

    BundledTextures() = default;
    ~BundledTextures();
    BundledTextures(const BundledTextures&) = delete;
    BundledTextures& operator=(const BundledTextures&) = delete;

    // Decodes every resource once; copies are ordered on stream and waited
    // for. Throws std::runtime_error naming the resource (and keeps nothing
    // loaded) when a runtime call fails.
    void load(const Defs& definitions, cudaStream_t stream);
    bool loaded() const { return resourcesLoaded; }
    // At most MAX_BUNDLED_RESOURCES entries, in definition order.
    void populate(BundledResources& block) const;
    void release();

  private:
    struct Record {
        cudaTextureObject_t texture = 0;
        cudaArray_t array = nullptr;
        int width = 0;
        int height = 0;
        int channels = 0;
        std::string name;
        int samplerMode = 0;  // 1 nearest, 0 linear
        int wrapMode = 0;     // 0 clamp, 1 repeat, 2 mirror
    };

    // Logs, frees array, releases every record and throws.
    [[noreturn]] void failResource(const std::string& name, const char* what, cudaError_t err, cudaArray_t array);

    std::vector<Record> records;
    bool resourcesLoaded = false;
};
