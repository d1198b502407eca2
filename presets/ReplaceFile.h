#pragma once
// Replacing a file so that readers see either the old or the new content,
// never a mixture: the bytes go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the target.

#include <string>

// False, with the reason in error, when any step fails; the target is then
// untouched and the temporary file removed.
bool replaceFileContents(const std::string& path, const std::string& bytes, std::string& error);
