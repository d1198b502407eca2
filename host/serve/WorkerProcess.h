// One plug-in worker process seen from the server: started from ofxhost's
// own binary, asked one request at a time, and stopped, killed and reaped
// when it crashes, hangs or is no longer wanted.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/serve/MessageChannel.h"

namespace ofxhost::serve {

enum class AnswerKind {
    Reply,    // the worker answered (the reply may still report a failure)
    Crashed,  // the worker died; error says how
    Hung,     // no answer in time: the worker was killed
};

struct WorkerAnswer {
    AnswerKind kind = AnswerKind::Crashed;
    nlohmann::json reply;
    std::string block;
    std::string error;  // how it died, for Crashed
};

class WorkerProcess {
  public:
    WorkerProcess() = default;
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Starts `program serve-worker args...` and waits up to timeoutMs for it
    // to load the plug-in. The answer's reply is the worker's greeting.
    WorkerAnswer start(const std::string& program, const std::vector<std::string>& args, int timeoutMs);
    // Sends one request and waits up to timeoutMs for the reply.
    WorkerAnswer ask(const nlohmann::json& request, int timeoutMs);
    // Asks the worker to finish, and ends it if it does not in time.
    void stop(int graceMs);
    bool running() const { return pid_ > 0; }

  private:
    WorkerAnswer receive(int timeoutMs);
    // Ends the process now; error receives how it ended.
    void kill(std::string& error);
    void closePipes();

    pid_t pid_ = -1;
    int requestFd_ = -1;  // the server's end of the worker's requests
    int replyFd_ = -1;    // the server's end of the worker's replies
    std::unique_ptr<MessageReader> reader_;
};

}  // namespace ofxhost::serve
