// The server's hold on the plug-in: one worker process at a time, asked one
// request at a time in arrival order. When the worker crashes or hangs the
// supervisor says why, starts a new one with the parameter values the old
// one had, and counts a new generation; --watch rebuilds reload it the same
// way. It also keeps the plug-in's messages until the page fetches them.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/serve/ServeOptions.h"
#include "host/serve/WorkerProcess.h"

namespace ofxhost::serve {

// What an API request answers: a status and a JSON body, or a frame.
struct ApiAnswer {
    int status = 200;
    nlohmann::json body;
    std::string block;  // a frame's pixels (body then holds its facts)
};

enum class WorkerState { Running, Restarting, Failed };

class WorkerSupervisor {
  public:
    // program: ofxhost's own binary; args: the serve command line, which
    // the worker reads for the plug-in's part.
    WorkerSupervisor(ServeOptions options, std::string program, std::vector<std::string> args);
    ~WorkerSupervisor();

    // The first start, with the command line's --param values. False with
    // error when the plug-in cannot be served at all; badInput tells a wrong
    // command line from a plug-in that failed.
    bool startFirst(std::string& error, bool& badInput);

    // Runs one request on the worker: a reply, or 503 with the reason when
    // the worker crashed or hung (it is then restarted).
    ApiAnswer call(const nlohmann::json& request);
    // GET /api/session: the worker's view plus the server's.
    ApiAnswer session();
    // A new worker on the rebuilt bundle, keeping values (--watch).
    void reload();
    // A message for the page from the server itself (a failed build …).
    void post(const std::string& kind, const std::string& text);
    // Ends the worker.
    void stop();

  private:
    // Starts a worker; restore holds the values to keep (null: first start).
    bool launch(const nlohmann::json& restore, std::string& error, bool* badInput = nullptr);
    // The values that differ from their defaults, to carry to a new worker.
    nlohmann::json valuesToKeep() const;
    void noteRecords(const nlohmann::json& records);
    void noteMessages(const nlohmann::json& reply);
    // After a crash or hang: the 503 answer, and a new worker.
    ApiAnswer recover(const WorkerAnswer& answer, const nlohmann::json& request);
    nlohmann::json takeMessages();
    void postLocked(const std::string& kind, const std::string& text);
    int timeoutMs() const { return options_.renderTimeoutSeconds * 1000; }

    ServeOptions options_;
    std::string program_;
    std::vector<std::string> args_;

    std::mutex mutex_;  // one request at a time
    WorkerProcess worker_;
    WorkerState state_ = WorkerState::Failed;
    std::string stateError_;
    int generation_ = 0;
    nlohmann::json session_;  // the last session the worker reported
    // Every parameter's last known value and default, by name.
    std::map<std::string, std::pair<nlohmann::json, nlohmann::json>> values_;
    nlohmann::json pending_ = nlohmann::json::array();  // messages the page has not seen
    nlohmann::json persistent_;
    long long messageSerial_ = 0;  // +1 whenever there is something new to show
};

// "render at time 3", "a change of 'gain'", … for the request, in messages.
std::string describeRequest(const nlohmann::json& request);

}  // namespace ofxhost::serve
