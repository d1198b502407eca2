/*
 * Decodes any file libsndfile opens into mono float samples at the file's own rate. Each frame
 * becomes the mean of its channels, and samples that are not finite are counted and left out of
 * the sum as silence. The length is checked against MAX_AUDIO_SECONDS from the header and again
 * while reading.
 */
#include "AudioDecode.h"

#include <sndfile.h>

#include <cmath>
#include <memory>

bool decodeAudioFile(const std::string& path, DecodedAudio& out, std::string& error) {
    SF_INFO info{};
    SNDFILE* raw = sf_open(path.c_str(), SFM_READ, &info);
    if (raw == nullptr) {
        // Passed a null handle, sf_strerror reports the error of the failed sf_open.
        error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    // sf_close runs on every return from here on.
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(raw, sf_close);
    if (info.samplerate <= 0 || info.channels <= 0) {
        error = "audio file '" + path + "' has no usable sample rate or channels";
        return false;
    }
    if (static_cast<double>(info.frames) > MAX_AUDIO_SECONDS * info.samplerate) {
        error = "audio file '" + path + "' is longer than " + std::to_string(static_cast<int>(MAX_AUDIO_SECONDS)) +
                " seconds";
        return false;
    }
    out.sampleRate = info.samplerate;
    out.channels = info.channels;
    out.repairedSamples = 0;
    out.samples.clear();
    // The header's frame count only sizes the reservation; it limits nothing.
    out.samples.reserve(static_cast<size_t>(info.frames));
    constexpr sf_count_t BLOCK = 8192;
    std::vector<float> block(static_cast<size_t>(BLOCK * info.channels));
    while (true) {
        const sf_count_t n = sf_readf_float(file.get(), block.data(), BLOCK);
        // Zero means end of data; a read error is told apart from it after the loop.
        if (n <= 0) break;
        for (sf_count_t i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < info.channels; ++c) {
                const float v = block[static_cast<size_t>(i * info.channels + c)];
                // A float file may hold NaN or infinity; they would spread
                // through every value of the analysis.
                if (std::isfinite(v)) {
                    sum += v;
                } else {
                    ++out.repairedSamples;
                }
            }
            // The divisor stays the channel count: a stereo frame (0.5, NaN) gives 0.5 / 2 = 0.25.
            out.samples.push_back(sum / static_cast<float>(info.channels));
        }
        // The decoded count is checked too, since it does not depend on the header's frame count.
        if (static_cast<double>(out.samples.size()) > MAX_AUDIO_SECONDS * info.samplerate) {
            error = "audio file '" + path + "' is longer than " + std::to_string(static_cast<int>(MAX_AUDIO_SECONDS)) +
                    " seconds";
            return false;
        }
    }
    // Tells a decoding error apart from a clean end of file.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error = "error while decoding '" + path + "': " + sf_strerror(file.get());
        return false;
    }
    return true;
}
