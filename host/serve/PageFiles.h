// The preview page's files (host/serve/page/), built into ofxhost so that
// the server needs nothing beside the binary; --page-dir serves them from a
// folder instead while the page is being worked on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ofxhost::serve {

struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    size_t size;
};

// Generated at build time from the page folder.
const std::vector<EmbeddedFile>& embeddedPageFiles();

// A plain file name: letters, digits, '.', '-' and '_', not starting with a
// dot (so no folder, no "..", no hidden file).
bool isPageFileName(const std::string& name);

// The file's content from dir when dir is set, else the built-in copy.
// False when there is no such file.
bool readPageFile(const std::string& name, const std::string& dir, std::string& content);

// "text/html; charset=utf-8", … by extension; application/octet-stream
// for others.
std::string contentTypeOf(const std::string& name);

}  // namespace ofxhost::serve
