#pragma once
// Replacing a file so that readers see either the old or the new content,
// never a mixture: the bytes go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the target.

#include <string>

// False, with the reason in error, when any step fails; the target is then
// untouched and the temporary file removed. When path is a symlink (a preset
// shared from a team folder) the file it leads to is replaced in its own
// folder and the link stays; a link that leads nowhere is refused. A
// replaced file keeps its permission bits; a new one is 0644.
bool replaceFileContents(const std::string& path, const std::string& bytes, std::string& error);

enum class CreateOutcome { Created, AlreadyThere, Failed };

// Writes a new file at path, complete or not at all, and never replaces
// anything already there (a file, a link or a folder): AlreadyThere then.
CreateOutcome createFileContents(const std::string& path, const std::string& bytes, std::string& error);
