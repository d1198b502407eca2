#pragma once
// Textures shipped inside the plug-in: lookup in the embedded resource table
// and decoding of its EXR images.

#include <cstddef>
#include <string>
#include <vector>

#include "definition/DefinitionKinds.h"
#include "effect/EmbeddedResources.h"

// The entry of the bundle's table with that key (the resource file name
// without its extension), or null.
const EmbeddedResource* findEmbeddedResource(const std::string& key);
// The same lookup over a given table.
const EmbeddedResource* findEmbeddedResource(const std::string& key, const EmbeddedResource* table, std::size_t count);

// Lookup key of a resource file: its name up to the last "." (the whole name
// when it has none).
std::string resourceLookupKey(const std::string& file);

// Sampler and wrap codes of a resource definition: nearest 1, else 0;
// repeat 1, mirror 2, else 0 (clamp).
int samplerModeCode(ResourceSampler sampler);
int wrapModeCode(ResourceWrap wrap);

// An EXR image decoded to float RGBA, rows top to bottom as stored.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;  // width × height × 4
};

// Decodes EXR bytes; false with *error set (tinyexr's message, or a size
// problem) when the data is not a usable image.
bool decodeEXR(const unsigned char* data, std::size_t size, DecodedImage& image, std::string& error);
