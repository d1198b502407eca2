#pragma once
// Runs ofxhost on a test bundle and reads what it prints.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

struct OfxhostResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// ofxhost with the given arguments, no shell involved.
OfxhostResult runOfxhost(const std::vector<std::string>& args);

std::string bundlePath(const std::string& effectName);

// `ofxhost describe` of a bundle (extra arguments appended) as JSON; fails
// the calling test when ofxhost fails or prints no JSON.
nlohmann::json describeBundle(const std::string& effectName, const std::vector<std::string>& extraArgs = {});

// The bundle's log file, as left by the last run.
std::string readBundleLog(const std::string& effectName);
// The log with its two backups, oldest first: for effects that tests running
// in parallel also render, whose log may be rotated meanwhile.
std::string readBundleLogWithBackups(const std::string& effectName);

// The described context ("filter", "general", "transition") of a describe
// result; null JSON when the context was not described.
const nlohmann::json& describedContext(const nlohmann::json& described, const std::string& context);

// The parameter or clip of that name in a described context; null JSON when
// there is none.
const nlohmann::json& findParam(const nlohmann::json& context, const std::string& name);
const nlohmann::json& findClip(const nlohmann::json& context, const std::string& name);

// Names of the parameters of a context in definition order.
std::vector<std::string> paramNames(const nlohmann::json& context);

// The plug-in's descriptor in a describe result (label, contexts, gpu...).
const nlohmann::json& describedPlugin(const nlohmann::json& described);

// The children of a page of a described context, in order.
std::vector<std::string> pageChildren(const nlohmann::json& context, const std::string& page);

// Whether text contains needle; for log checks with a readable failure.
::testing::AssertionResult logContains(const std::string& log, const std::string& needle);
