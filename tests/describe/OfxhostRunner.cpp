#include "OfxhostRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tempFile() {
    char name[] = "/tmp/describe_test_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
}

const nlohmann::json& nullJson() {
    static const nlohmann::json none;
    return none;
}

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
    const std::string outPath = tempFile();
    const std::string errPath = tempFile();
    std::vector<std::string> argvText = {OFXHOST_PATH};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_TRUNC, 0600);
    OfxhostResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid)
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

std::string bundlePath(const std::string& effectName) {
    return std::string(BUNDLES_DIR) + "/" + effectName + ".ofx.bundle";
}

nlohmann::json describeBundle(const std::string& effectName, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args = {"describe", bundlePath(effectName)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const OfxhostResult r = runOfxhost(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    nlohmann::json parsed = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << r.out << r.err;
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

std::string readBundleLog(const std::string& effectName) { return slurp("/tmp/" + effectName + "_plugin_log.txt"); }
std::string readBundleLogWithBackups(const std::string& effectName) {
    const std::string path = "/tmp/" + effectName + "_plugin_log.txt";
    return slurp(path + ".2") + slurp(path + ".1") + slurp(path);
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
