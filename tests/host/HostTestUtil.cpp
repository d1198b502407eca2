#include "HostTestUtil.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace hosttest {

namespace {
std::string readAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
}  // namespace

std::string scratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const auto dir = std::filesystem::temp_directory_path() / ("ofxhost_test_" + std::to_string(getpid())) / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path);
    f << text;
}

RunResult runHost(const std::vector<std::string>& args) {
    const std::string dir = scratchDir();
    const std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
    RunResult r;
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(127);
        std::vector<char*> argv;
        std::string exe = OFXHOST_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readAll(outPath);
    r.err = readAll(errPath);
    return r;
}

std::vector<ProbeLine> parseProbes(const std::string& out) {
    std::vector<ProbeLine> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        ProbeLine p;
        if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf frame=%lf", &p.x, &p.y, &p.rgba[0], &p.rgba[1], &p.rgba[2],
                        &p.rgba[3], &p.frame) == 7)
            v.push_back(p);
    }
    return v;
}

}  // namespace hosttest
