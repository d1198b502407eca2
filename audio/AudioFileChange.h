#pragma once
// What a new "Audio File" value means: clear the analysis, load an analysis
// file, or run the tool first because an audio file has no analysis beside it.

#include <string>

enum class AudioFileAction {
    Clear,    // empty (or only blanks): drop the analysis
    Load,     // read analysisPath now
    Analyze,  // an audio file without a readable companion: run the tool on audioPath
};

struct AudioFilePlan {
    AudioFileAction action = AudioFileAction::Clear;
    std::string audioPath;     // the value without trailing blanks and line ends
    std::string analysisPath;  // the file to read (Load), or the one the tool will write (Analyze)
};

// The plan for a value of "Audio File".
AudioFilePlan planAudioFileChange(const std::string& value);
