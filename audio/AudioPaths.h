#pragma once
// From the path a user chooses to the analysis file that is read: an audio
// file's analysis is its companion file next to it; any other file is taken
// to be an analysis itself.

#include <string>

// Extension of every analysis file the tool writes.
constexpr const char* COMPANION_EXTENSION = ".corvane_audio";

// The path with trailing blanks, tabs and line ends removed.
std::string stripTrailingWhitespace(const std::string& path);

// The extension of the last path component, lower-cased, without the dot;
// empty when that component has none. A leading dot (a hidden file such as
// ".wav") does not start an extension, and a dot in a folder name never does.
std::string fileExtensionLower(const std::string& path);

// True for wav, mp3, flac, aac, ogg, m4a and wma (any case).
bool isAudioFilePath(const std::string& path);

// The path without its extension, followed by ".corvane_audio":
// /music/song.wav gives /music/song.corvane_audio; /music/take gives
// /music/take.corvane_audio.
std::string companionPath(const std::string& audioPath);

// The analysis file to read for a chosen path: the companion of an audio file,
// the path itself otherwise.
std::string analysisPathFor(const std::string& chosenPath);
