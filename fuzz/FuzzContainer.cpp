// The sidecar reader on arbitrary file contents (container or plain JSON):
// it gives JSON text within the limit or refuses with a message. The same
// bytes, taken as JSON text, must survive the writer and the reader in both
// modes unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "audio/AudioLimits.h"
#include "audio/SidecarContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file("analysis.caj");
    std::string json, error;
    if (decodeSidecarToJsonString(file.write(data, size), json, error)) {
        if (json.size() > AudioLimits::MAX_JSON_BYTES) std::abort();
    } else if (error.empty() || !json.empty()) {
        std::abort();
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const uint8_t mode : {CAJ_MODE_STORED, CAJ_MODE_ZLIB_MASKED}) {
        const std::vector<uint8_t> container = encodeCajContainer(text, mode);
        std::string back;
        if (!decodeCajPayload(container, back, error) || back != text) std::abort();
    }
    return 0;
}
