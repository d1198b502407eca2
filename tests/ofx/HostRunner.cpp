#include "HostRunner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace ofxtest {

namespace {

std::string scratchPath(const std::string& suffix) {
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "run";
    for (char& c : name)
        if (c == '/') c = '_';
    return ::testing::TempDir() + "ofxs_" + std::to_string(getpid()) + "_" + name + "_" + std::to_string(counter++) +
           suffix;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

HostRun runHost(const std::vector<std::string>& args) {
    const std::string outPath = scratchPath(".out");
    const std::string errPath = scratchPath(".err");
    HostRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(127);
        std::vector<char*> argv;
        std::string exe = OFXHOST_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readAll(outPath);
    run.err = readAll(errPath);
    run.json = nlohmann::json::parse(run.out, nullptr, false);
    if (run.json.is_discarded()) run.json = nullptr;
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return run;
}

HostRun runScript(const std::string& bundle, const nlohmann::json& script, const std::vector<std::string>& extraArgs) {
    const std::string scriptPath = scratchPath(".json");
    {
        std::ofstream out(scriptPath);
        out << script.dump();
    }
    std::vector<std::string> args{"run", bundle, scriptPath};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    HostRun run = runHost(args);
    unlink(scriptPath.c_str());
    return run;
}

}  // namespace ofxtest
