// The bundle's own resource table.

#include "effect/BundledResources.h"

const EmbeddedResource* findEmbeddedResource(const std::string& key) {
    return findEmbeddedResource(key, EMBEDDED_RESOURCES, EMBEDDED_RESOURCE_COUNT);
}
