// --watch: the author's watch loop (ofxhost-watch --build-only) runs beside
// the server; after each build that changed the bundle's binary the plug-in
// is reloaded with its values kept, and a failed build's messages go to the
// page.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/serve/ServeOptions.h"
#include "host/serve/WorkerSupervisor.h"

namespace ofxhost::serve {

class BuildWatcher {
  public:
    explicit BuildWatcher(WorkerSupervisor& plugin) : plugin_(plugin) {}
    ~BuildWatcher() { stop(); }
    BuildWatcher(const BuildWatcher&) = delete;
    BuildWatcher& operator=(const BuildWatcher&) = delete;

    // ofxhost: the server's binary (the watch script is looked for beside it).
    bool start(const ServeOptions& options, const std::string& ofxhost, std::string& error);
    void stop();

  private:
    void readLines();
    void onLine(const std::string& line);
    // Size, time and file of the bundle's binary: a change means a new build.
    std::string binaryStamp() const;

    WorkerSupervisor& plugin_;
    std::string bundle_;
    std::string stamp_;
    pid_t pid_ = -1;
    int outputFd_ = -1;
    std::thread reader_;
    std::string buildLog_;  // the running build's messages
};

// The watch script: $OFXHOST_WATCH, else ofxhost-watch beside ofxhost, else
// the source tree's. Empty when none is there.
std::string findWatchScript(const std::string& ofxhost);

// The configured build folder (holding CMakeCache.txt) that path lies in;
// empty when none.
std::string buildFolderOf(const std::string& path);

}  // namespace ofxhost::serve
