#pragma once
// Table of textures compiled into the plug-in as encoded EXR images. The
// table itself is generated per bundle by add_ofx_effect.

#include <cstddef>

struct EmbeddedResource {
    const char* key;            // resource file name without its extension
    const unsigned char* data;  // encoded EXR bytes
    std::size_t size;           // bytes of data
    int width;
    int height;
    int channels;
};

// Generated per bundle.
extern const EmbeddedResource* const EMBEDDED_RESOURCES;
extern const std::size_t EMBEDDED_RESOURCE_COUNT;
