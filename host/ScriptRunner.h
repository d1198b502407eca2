// Plays a script of host actions on one plug-in instance and builds the
// trace: per action its status, the plug-in's parameter writes, messages and
// draw-suite calls, and the action's own result.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/Instance.h"
#include "host/Session.h"

namespace ofxhost {

class ScriptRunner {
  public:
    ScriptRunner(Session& session, std::string context, int width, int height);

    // Runs every action; false with error for a malformed script (the trace
    // holds what ran until then). failures counts failed actions that were
    // not allowed to fail.
    bool run(const nlohmann::json& actions, const std::map<std::string, std::string>& inputs, std::string& error);
    const nlohmann::json& trace() const { return trace_; }
    int failures() const { return failures_; }

  private:
    bool step(const nlohmann::json& a, nlohmann::json& entry, std::string& error);
    bool needInstance(std::string& error);

    Session& session_;
    std::string context_;
    int width_, height_;
    std::map<std::string, std::string> inputs_;
    std::unique_ptr<Instance> instance_;
    nlohmann::json trace_ = nlohmann::json::array();
    int failures_ = 0;
};

}  // namespace ofxhost
