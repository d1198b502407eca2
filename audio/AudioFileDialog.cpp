#include "audio/AudioFileDialog.h"

#include <atomic>
#include <cstdlib>

#include "audio/AudioLog.h"
#include "audio/ChildProcess.h"

namespace {

constexpr const char* DIALOG_PROGRAMS[] = {"zenity", "kdialog"};
// A path longer than this is not a path the dialog meant to give.
constexpr size_t MAX_PATH_BYTES = 4096;

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinedPatterns() {
    std::string text;
    for (const std::string& p : audioDialogPatterns()) text += (text.empty() ? "" : " ") + p;
    return text;
}

}  // namespace

std::vector<std::string> audioDialogPatterns() {
    return {"*.corvane_audio", "*.json", "*.wav", "*.mp3", "*.flac", "*.aac"};
}

std::vector<std::string> audioDialogArguments(const std::string& programPath) {
    const std::string name = baseName(programPath);
    if (name == "zenity")
        return {programPath, "--file-selection", std::string("--title=") + AUDIO_DIALOG_TITLE,
                std::string("--file-filter=") + AUDIO_DIALOG_FILTER_DESCRIPTION + " | " + joinedPatterns()};
    if (name == "kdialog")
        return {programPath,         "--title", AUDIO_DIALOG_TITLE,
                "--getopenfilename", ".",       joinedPatterns() + "|" + AUDIO_DIALOG_FILTER_DESCRIPTION};
    return {};
}

FileDialogResult chooseAudioFile(const char* pathValue) {
    FileDialogResult result;
    if (pathValue == nullptr) pathValue = std::getenv("PATH");
    std::string program;
    for (const char* name : DIALOG_PROGRAMS) {
        program = findOnPath(name, pathValue);
        if (!program.empty()) break;
    }
    if (program.empty()) {
        result.message = "no file dialog program (zenity or kdialog) was found";
        Logger::getInstance().logMessage(LOG_ERROR, "browse_audio_file: %s", result.message.c_str());
        return result;
    }
    ChildProcess child;
    if (!spawnChild(audioDialogArguments(program), child, result.message, ChildErrors::Apart)) {
        Logger::getInstance().logMessage(LOG_ERROR, "browse_audio_file: %s", result.message.c_str());
        return result;
    }
    // The dialog prints the chosen path on one line of its standard output;
    // what its toolkit says on standard error, before or after, only goes to
    // the log.
    std::string lastLine;
    const std::atomic<bool> never{false};
    ChildOutputLimits limits;
    limits.maxTotalBytes = 256 * 1024;
    limits.maxLineBytes = MAX_PATH_BYTES + 1;
    const ChildRun run = readChildOutput(
        child, limits,
        [&](const std::string& line) {
            if (!line.empty()) lastLine = line;
        },
        never,
        [](const std::string& line) {
            Logger::getInstance().logMessage(LOG_DEBUG, "browse_audio_file: dialog said: %s", line.c_str());
        });
    // A host that ignores SIGCHLD loses the dialog's status; the dialogs
    // print a path only when the user chose one, so the output decides then.
    const bool statusLost = run.end == ChildEnd::StatusUnknown;
    const bool succeeded = (run.end == ChildEnd::Exited && run.exitStatus == 0) || statusLost;
    if (succeeded && !lastLine.empty() && lastLine.size() <= MAX_PATH_BYTES && lastLine[0] == '/') {
        result.outcome = FileDialogOutcome::Chosen;
        result.path = lastLine;
        return result;
    }
    if ((run.end == ChildEnd::Exited && run.exitStatus == 1) || (statusLost && lastLine.empty())) {
        result.outcome = FileDialogOutcome::Cancelled;
        return result;
    }
    result.message = "the file dialog failed";
    if (run.end == ChildEnd::Exited) result.message += " (status " + std::to_string(run.exitStatus) + ")";
    Logger::getInstance().logMessage(LOG_ERROR, "browse_audio_file: %s", result.message.c_str());
    return result;
}
