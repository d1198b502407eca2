// The plug-in's side of the preview: runs in the worker process, holds the
// loaded plug-in and its one instance, and answers the server's requests
// (docs/PREVIEW_PROTOCOL.md, "Worker messages"). Each request runs plug-in
// actions one at a time; a crash or hang here ends only this process.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/Instance.h"
#include "host/Session.h"
#include "host/serve/PluginMessages.h"
#include "host/serve/ServeOptions.h"

namespace ofxhost::serve {

class WorkerService {
  public:
    ~WorkerService();
    // Loads and describes the plug-in and prepares its instance (created by
    // the "start" request). False with a one-line error.
    bool open(const ServeOptions& options, std::string& error);
    // After a failed open: the plug-in failed an action (else the command
    // line was wrong).
    bool pluginFailed() const { return session_.actionFailed(); }

    // Answers one request: {"ok": true, ...} or {"ok": false, "status":
    // 400|500, "error"}. A frame's pixels go to block.
    nlohmann::json handle(const nlohmann::json& request, std::string& block);
    bool finished() const { return finished_; }

  private:
    nlohmann::json dispatch(const std::string& op, const nlohmann::json& request, std::string& block);
    nlohmann::json start(const nlohmann::json& request);
    nlohmann::json sessionReply();
    nlohmann::json setParam(const nlohmann::json& request);
    nlohmann::json render(const nlohmann::json& request, std::string& block);
    nlohmann::json overlay(const nlohmann::json& request);
    nlohmann::json pen(const nlohmann::json& request);
    nlohmann::json key(const nlohmann::json& request);
    nlohmann::json focus(const nlohmann::json& request);
    // An interact action's reply, with the parameters it changed.
    nlohmann::json interactReply(const ActionResult& r, const nlohmann::json& before);
    bool readTime(const nlohmann::json& request, double& time, std::string& error);

    ServeOptions options_;
    Session session_;
    std::string context_;
    std::unique_ptr<Instance> instance_;
    PluginMessages messages_;
    bool finished_ = false;
};

}  // namespace ofxhost::serve
