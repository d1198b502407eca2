// The analysis reader on arbitrary JSON text: it loads or refuses with a
// message, and a loaded analysis can be sampled anywhere, in and out of range,
// for every stem and channel, without reading outside its data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio/AudioDataCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AudioDataCache cache;
    if (!cache.loadFromJSONText(std::string(reinterpret_cast<const char*>(data), size))) {
        if (cache.lastError.empty() || cache.loaded) std::abort();
        return 0;
    }
    const int32_t stems = static_cast<int32_t>(cache.stemNames.size());
    const double end = cache.durationSeconds;
    for (const double t : {-1.0, 0.0, end * 0.37, end, end + 1.0, 1e300}) {
        for (int32_t channel = -1; channel <= cache.numChannels; ++channel) {
            cache.getValueAtTime(t, channel);
            cache.getSmoothedValueAtTime(t, channel, 0.25);
            for (int32_t stem = -1; stem <= stems; ++stem) {
                cache.getStemValueAtTime(stem, t, channel);
                cache.getSmoothedStemValueAtTime(stem, t, channel, 1e9);
                cache.getStemRawValue(stem, cache.totalFrames, channel);
                cache.getStemRawValue(stem, 0, channel);
            }
        }
        cache.getBeatCountAtTime(t);
    }
    for (const std::string& name : cache.channelNames)
        if (cache.getChannelIndex(name) < 0) std::abort();
    for (const std::string& name : cache.stemNames)
        if (cache.getStemIndex(name) < 0) std::abort();
    return 0;
}
