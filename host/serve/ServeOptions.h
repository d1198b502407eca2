// What 'ofxhost serve' is asked to do, read from its command line. The
// plug-in worker reads the same command line for the plug-in's part.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/Commands.h"
#include "host/Host.h"

namespace ofxhost::serve {

// Used when no --port is given and it is free; else any free port.
constexpr int kDefaultPort = 8765;
constexpr int kDefaultRenderTimeoutSeconds = 20;
constexpr int kDefaultWidth = 960, kDefaultHeight = 540;

struct ServeOptions {
    // The plug-in.
    std::string bundle;
    std::string plugin;   // --plugin selector
    std::string context;  // short name; empty: the plug-in's default
    HostOptions host;
    int width = 0, height = 0;  // 0: from a file input, else the default
    std::map<std::string, std::string> inputs;
    std::vector<std::pair<std::string, std::string>> params;  // initial values, as --param
    double first = 0, last = 99;                              // the time slider's frames

    // The server.
    int port = kDefaultPort;
    bool portGiven = false;
    std::string bind = "127.0.0.1";
    std::vector<std::string> watch;
    std::string buildDir, target;
    std::string pageDir;
    int renderTimeoutSeconds = kDefaultRenderTimeoutSeconds;

    bool help = false;
};

// False with a one-line error for a bad command line. The worker reads
// only the plug-in's part (the folders the server uses may be gone by the
// time a worker restarts).
enum class ServeRole { Server, Worker };
bool parseServeArgs(const Args& args, ServeOptions& options, std::string& error, ServeRole role = ServeRole::Server);

}  // namespace ofxhost::serve
