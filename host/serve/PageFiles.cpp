/*
 * Decides which page files may be served, reads them from a folder or from the built-in copies,
 * and names their content types.
 */
#include "host/serve/PageFiles.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace ofxhost::serve {

bool isPageFileName(const std::string& name) {
    // A name like "app.js" passes. "../x" fails on its '/', and ".env" fails on its leading dot.
    // Names over 128 characters are refused.
    if (name.empty() || name[0] == '.' || name.size() > 128) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
    return true;
}

bool readPageFile(const std::string& name, const std::string& dir, std::string& content) {
    if (!isPageFileName(name)) return false;
    // Once dir is set, the built-in copies are never consulted, so a file missing from dir is not
    // found.
    if (!dir.empty()) {
        std::ifstream f(dir + "/" + name, std::ios::binary);
        if (!f) return false;
        std::ostringstream s;
        s << f.rdbuf();
        content = s.str();
        return true;
    }
    for (const EmbeddedFile& f : embeddedPageFiles()) {
        if (name != f.name) continue;
        content.assign(reinterpret_cast<const char*>(f.data), f.size);
        return true;
    }
    return false;
}

std::string contentTypeOf(const std::string& name) {
    // Only the text after the last dot counts, and the comparison is case-sensitive. "a.min.js" is
    // JavaScript, while "A.HTML" and "README" get application/octet-stream.
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (ext == "html") return "text/html; charset=utf-8";
    if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
    if (ext == "css") return "text/css; charset=utf-8";
    if (ext == "json") return "application/json";
    if (ext == "png") return "image/png";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "ico") return "image/x-icon";
    return "application/octet-stream";
}

}  // namespace ofxhost::serve
