// The definition reader on arbitrary text: it either reads a definition or
// refuses it with a message; whatever it reads can be paged and written out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DefinitionJson.h"
#include "definition/XMLEffectDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    XMLEffectDefinition definition;
    std::string reason;
    if (!definition.parseFromEmbeddedXML(text.c_str(), &reason)) return 0;
    definition.synthesizeDefaultPages();
    definitionToJson(definition).dump();
    return 0;
}
