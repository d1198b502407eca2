#pragma once
// The "Select Audio File" dialog, shown by the desktop's own dialog program
// (zenity, else kdialog, found on PATH) run as a child process with an
// argument vector. The call waits until the user answers.

#include <string>
#include <vector>

enum class FileDialogOutcome {
    Chosen,       // path holds the chosen file
    Cancelled,    // the user closed the dialog
    Unavailable,  // no dialog program, or it failed; message says why
};

struct FileDialogResult {
    FileDialogOutcome outcome = FileDialogOutcome::Unavailable;
    std::string path;
    std::string message;
};

constexpr const char* AUDIO_DIALOG_TITLE = "Select Audio File";
constexpr const char* AUDIO_DIALOG_FILTER_DESCRIPTION = "Audio Files (corvane_audio, json, wav, mp3, flac, aac)";
// Filter patterns in the order the dialog offers them.
std::vector<std::string> audioDialogPatterns();

// The argument vector for a dialog program (its path first); the program is
// told apart by its file name ("zenity" or "kdialog"). Empty for any other.
std::vector<std::string> audioDialogArguments(const std::string& programPath);

// Runs the dialog. pathValue is the PATH to search (the process's PATH when null).
FileDialogResult chooseAudioFile(const char* pathValue = nullptr);
