/*
 * Maps a path the user chose to the analysis file that is read: an audio file's analysis is a
 * companion file beside it with its extension swapped, and any other path is read as is.
 */
#include "audio/AudioPaths.h"

#include <array>

namespace {

// Position of the dot that starts the last component's extension, or npos.
size_t extensionDot(const std::string& path) {
    // Only '/' separates components.
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    // A dot at the start of the last component or inside a folder name is not an extension: for
    // "/a.b/c" the last dot sits before the name start, giving npos.
    if (dot == std::string::npos || dot <= nameStart) return std::string::npos;
    return dot;
}

}  // namespace

// Only blanks, tabs and line ends are removed, and only at the end; leading ones stay.
std::string stripTrailingWhitespace(const std::string& path) {
    size_t end = path.size();
    while (end > 0) {
        const char c = path[end - 1];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        --end;
    }
    return path.substr(0, end);
}

std::string fileExtensionLower(const std::string& path) {
    const size_t dot = extensionDot(path);
    if (dot == std::string::npos) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool isAudioFilePath(const std::string& path) {
    static constexpr std::array<const char*, 7> AUDIO_EXTENSIONS = {"wav", "mp3", "flac", "aac", "ogg", "m4a", "wma"};
    const std::string ext = fileExtensionLower(path);
    for (const char* known : AUDIO_EXTENSIONS)
        if (ext == known) return true;
    return false;
}

std::string companionPath(const std::string& audioPath) {
    const size_t dot = extensionDot(audioPath);
    // Without an extension the suffix is appended to the whole path.
    return (dot == std::string::npos ? audioPath : audioPath.substr(0, dot)) + COMPANION_EXTENSION;
}

std::string analysisPathFor(const std::string& chosenPath) {
    return isAudioFilePath(chosenPath) ? companionPath(chosenPath) : chosenPath;
}
