// Runs the ofxhost command on a test plug-in and parses its JSON output.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ofxtest {

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    nlohmann::json json;  // null when stdout is not JSON
};

HostRun runHost(const std::vector<std::string>& args);

// Writes script to a file of its own and plays it with "ofxhost run".
HostRun runScript(const std::string& bundle, const nlohmann::json& script,
                  const std::vector<std::string>& extraArgs = {});

}  // namespace ofxtest
