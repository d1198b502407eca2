/*
 * Test helpers that run the ofxhost program and read what it prints. describeBundle runs
 * `describe` on a bundle under BUNDLES_DIR, checks the exit code, and parses the output as JSON,
 * giving null JSON when it is not JSON. The lookup helpers then walk that result from
 * describedContexts to a context, then to its params, clips or pages. A missing piece gives a
 * reference to one shared static null value, so lookups can be chained and ended with is_null().
 */
#include "OfxhostRunner.h"

#include <gtest/gtest.h>

#include "Process.h"

namespace {

// A function-local static, so the returned reference stays valid after the call, where a temporary
// null would dangle.
const nlohmann::json& nullJson() {
    static const nlohmann::json none;
    return none;
}

// Linear search, so the first item with a matching "name" wins among duplicates.
const nlohmann::json& findByName(const nlohmann::json& list, const std::string& name) {
    if (list.is_array()) {
        for (const auto& item : list) {
            if (item.value("name", "") == name) return item;
        }
    }
    return nullJson();
}

}  // namespace

OfxhostResult runOfxhost(const std::vector<std::string>& args) {
    testsupport::ProcessResult r = testsupport::runProgram(OFXHOST_PATH, args);
    return OfxhostResult{r.code, std::move(r.out), std::move(r.err)};
}

std::string bundlePath(const std::string& effectName) {
    return std::string(BUNDLES_DIR) + "/" + effectName + ".ofx.bundle";
}

nlohmann::json describeBundle(const std::string& effectName, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args = {"describe", bundlePath(effectName)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const OfxhostResult r = runOfxhost(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With exceptions off (third argument false), bad output yields a discarded value instead of
    // throwing. The expectation below then fails and the test goes on with null JSON.
    nlohmann::json parsed = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << r.out << r.err;
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

std::string readBundleLog(const std::string& effectName) {
    return testsupport::readFile("/tmp/" + effectName + "_plugin_log.txt");
}
std::string readBundleLogWithBackups(const std::string& effectName) {
    const std::string path = "/tmp/" + effectName + "_plugin_log.txt";
    // Reads .2, then .1, then the current log, so the concatenation is oldest first.
    return testsupport::readFile(path + ".2") + testsupport::readFile(path + ".1") + testsupport::readFile(path);
}

const nlohmann::json& describedContext(const nlohmann::json& described, const std::string& context) {
    if (described.is_object() && described.contains("describedContexts") &&
        described["describedContexts"].contains(context)) {
        return described["describedContexts"][context];
    }
    return nullJson();
}

const nlohmann::json& findParam(const nlohmann::json& context, const std::string& name) {
    return context.is_object() && context.contains("params") ? findByName(context["params"], name) : nullJson();
}

const nlohmann::json& findClip(const nlohmann::json& context, const std::string& name) {
    return context.is_object() && context.contains("clips") ? findByName(context["clips"], name) : nullJson();
}

std::vector<std::string> paramNames(const nlohmann::json& context) {
    std::vector<std::string> names;
    if (context.is_object() && context.contains("params")) {
        for (const auto& p : context["params"]) names.push_back(p.value("name", ""));
    }
    return names;
}

const nlohmann::json& describedPlugin(const nlohmann::json& described) { return described; }

std::vector<std::string> pageChildren(const nlohmann::json& context, const std::string& page) {
    std::vector<std::string> children;
    if (context.is_object() && context.contains("pages") && context["pages"].contains(page)) {
        for (const auto& child : context["pages"][page]) children.push_back(child.get<std::string>());
    }
    return children;
}

::testing::AssertionResult logContains(const std::string& log, const std::string& needle) {
    if (log.find(needle) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "log lacks \"" << needle << "\"; log was:\n" << log;
}
