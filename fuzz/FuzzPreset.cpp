// The preset reader on arbitrary file contents: it reads what it can or
// refuses the file, and every value it returns can be read back as text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "MemoryFile.h"
#include "presets/PresetManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file("preset.xml");
    std::string effectName = "caller", version = "caller-v";
    const PresetValues values = PresetManager::loadPreset(file.write(data, size), effectName, version);
    for (const auto& entry : values) {
        entry.second.getType();
        entry.second.asString();
        entry.second.asDouble();
    }
    return 0;
}
