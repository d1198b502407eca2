#pragma once
// Decodes an audio file into one mono channel of float samples.

#include <cstdint>
#include <string>
#include <vector>

struct DecodedAudio {
    std::vector<float> samples;  // mono mix-down, -1..1
    int sampleRate = 0;
    int channels = 0;
    uint64_t repairedSamples = 0;  // not finite numbers in the file; read as silence
};

// Longest input analysed, in seconds.
constexpr double MAX_AUDIO_SECONDS = 3600.0;

// False with a message when the file cannot be read or is too long.
bool decodeAudioFile(const std::string& path, DecodedAudio& out, std::string& error);
