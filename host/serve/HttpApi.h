// The server's routes: the page's files and the JSON API of
// docs/PREVIEW_PROTOCOL.md, every request checked by AccessCheck first.
#pragma once

#include <httplib.h>

#include "host/serve/AccessCheck.h"
#include "host/serve/WorkerSupervisor.h"

namespace ofxhost::serve {

// Requests bodies beyond this are refused (413).
constexpr size_t kMaxBodyBytes = 1u << 20;

struct HttpSetup {
    AccessRules access;
    std::string pageDir;  // empty: the built-in page
    double firstFrame = 0;
};

// Installs the routes and handlers; the server must outlive nothing here
// but the supervisor, which the routes use.
void installRoutes(httplib::Server& server, WorkerSupervisor& plugin, const HttpSetup& setup);

}  // namespace ofxhost::serve
