/*
 * Helpers that the tests use to run other programs and to handle scratch files. runProgram
 * launches an executable directly by path, sends its stdout and stderr to fresh temporary files,
 * waits for it to exit, and returns both texts with the exit code. scratchDir gives each test its
 * own folder, keyed by process id and test name. parseProbes turns probe output into records.
 */
#include "Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {

namespace {

std::string tempFile() {
    std::string name = (std::filesystem::temp_directory_path() / "ofxtest_XXXXXX").string();
    // mkstemp creates the file and fills in the XXXXXX part; only the name is kept, so the file
    // already exists when the child's stdout and stderr are opened without O_CREAT.
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return name;
}

}  // namespace

ProcessResult runProgram(const std::string& exe, const std::vector<std::string>& args) {
    const std::string outPath = tempFile(), errPath = tempFile();
    std::vector<std::string> text = {exe};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_TRUNC, 0600);
    ProcessResult r;
    pid_t pid = 0;
    // The child inherits this process's environment; argv[0] is run as a path, with no PATH
    // search.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A normal exit gives its status; death by a signal gives 128 + signal, so SIGKILL (9)
        // gives 137.
        if (waitpid(pid, &status, 0) == pid) r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

std::string scratchDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "run";
    // Test names can contain '/', which would otherwise create nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    const auto dir = std::filesystem::temp_directory_path() / ("ofxtest_" + std::to_string(getpid())) / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<ProbeLine> parseProbes(const std::string& out) {
    std::vector<ProbeLine> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        ProbeLine p;
        // Only lines that fill all seven fields become probes; any other output line is skipped.
        if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf frame=%lf", &p.x, &p.y, &p.rgba[0], &p.rgba[1], &p.rgba[2],
                        &p.rgba[3], &p.frame) == 7)
            v.push_back(p);
    }
    return v;
}

}  // namespace testsupport
