/*
 * Turns an Audio File value into a plan: Clear for blanks, Analyze when an audio file has no
 * readable companion, otherwise Load.
 */
#include "audio/AudioFileChange.h"

#include <unistd.h>

#include "audio/AudioPaths.h"

AudioFilePlan planAudioFileChange(const std::string& value) {
    AudioFilePlan plan;
    plan.audioPath = stripTrailingWhitespace(value);
    // Only spaces or tabs are left, so the action stays at its Clear default.
    if (plan.audioPath.find_first_not_of(" \t") == std::string::npos) {
        plan.audioPath.clear();
        return plan;
    }
    plan.analysisPath = analysisPathFor(plan.audioPath);
    const bool needsTool = isAudioFilePath(plan.audioPath) && access(plan.analysisPath.c_str(), R_OK) != 0;
    plan.action = needsTool ? AudioFileAction::Analyze : AudioFileAction::Load;
    return plan;
}
