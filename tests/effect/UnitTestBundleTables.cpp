// The per-bundle tables a plug-in module carries, empty, so that framework
// code can be linked into a plain test executable.

#include "effect/EmbeddedResources.h"
#include "gpu/KernelLauncher.h"
#include "definition/EmbeddedDefinition.h"

extern const char EFFECT_NAME[] = "effect_unit_tests";
extern const char XML_FILE_PATH[] = "/nonexistent/effect_unit_tests.xml";
extern const char PLUGIN_ID_PREFIX[] = "com.velkora.";
extern const char PLUGIN_VENDOR[] = "";
extern const char EMBEDDED_XML[] = "";
extern const KernelRegistryEntry* const KERNEL_REGISTRY = nullptr;
extern const std::size_t KERNEL_REGISTRY_SIZE = 0;
extern const EmbeddedResource* const EMBEDDED_RESOURCES = nullptr;
extern const std::size_t EMBEDDED_RESOURCE_COUNT = 0;
