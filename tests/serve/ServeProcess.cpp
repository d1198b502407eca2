#include "ServeProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "Process.h"

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace servetest {

namespace {

// Reads stdout until the address line, at most timeoutMs.
std::string readAddressLine(int fd, int timeoutMs) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The remaining time is recomputed on each pass, so the whole wait stays within timeoutMs. A
    // timeout, a poll failure or end of file ends the loop with whatever text has arrived.
    while (text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

ServeProcess::ServeProcess(const std::string& bundle, const std::vector<std::string>& args) {
    // Port 0 leaves the choice of port to the server, which reports it in its address line.
    std::vector<std::string> text = {OFXHOST_EXE, "serve", bundle, "--port", "0"};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of text, so text must outlive posix_spawn.
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    errPath_ = testsupport::scratchDir() + "/serve.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end, so read() returns 0 once the child closes its
    // stdout.
    close(out[1]);
    if (rc != 0) {
        // -1 keeps the destructor and stop() from signalling a process that never started.
        pid_ = -1;
        close(out[0]);
        return;
    }
    const std::string line = readAddressLine(out[0], 30000);
    close(out[0]);
    std::smatch m;
    // The line must start with this address. If it does not match, port_ and token_ are not set
    // here.
    static const std::regex address(R"(^ofxhost: serving http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\n)");
    if (std::regex_search(line, m, address)) {
        port_ = std::stoi(m[1]);
        token_ = m[2];
    }
}

ServeProcess::~ServeProcess() {
    if (pid_ > 0) stop(SIGKILL, 5000);
}

std::string ServeProcess::errors() const { return testsupport::readFile(errPath_); }

std::unique_ptr<httplib::Client> ServeProcess::client(bool withToken) const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_read_timeout(60, 0);
    if (withToken) c->set_default_headers({{"X-Preview-Token", token_}});
    return c;
}

nlohmann::json ServeProcess::get(const std::string& path, int& status) const {
    const auto r = client()->Get(path.c_str());
    status = r ? r->status : -1;
    // Parsing with exceptions off yields a discarded value for a body that is not JSON. No
    // response gives status -1 and a null value.
    return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
}

nlohmann::json ServeProcess::post(const std::string& path, const nlohmann::json& body, int& status) const {
    const auto r = client()->Post(path.c_str(), body.dump(), "application/json");
    status = r ? r->status : -1;
    return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
}

pid_t ServeProcess::workerPid() const {
    // Linux only: lists the children of the server's main thread.
    std::ifstream f("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    pid_t child = -1;
    while (f >> child) {
        std::ifstream cmd("/proc/" + std::to_string(child) + "/cmdline");
        std::string text((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        // cmdline separates arguments with NUL bytes; find still works on the whole string.
        if (text.find("serve-worker") != std::string::npos) return child;
    }
    return -1;
}

int ServeProcess::stop(int sig, int timeoutMs) {
    if (pid_ <= 0) return -1;
    kill(pid_, sig);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A signal death is reported as 128 plus the signal number, so SIGKILL gives 137. The
            // check polls without blocking every 10 ms.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // Past the deadline the child is killed and waited for, so it is reaped. The result is
            // then -1.
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<int> Frame::at(int x, int y) const {
    // Four bytes per pixel, row after row. For example, x 2, y 1 at width 10 gives offset (10 + 2)
    // * 4 = 48. An offset past the data returns an empty vector.
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    if (i + 4 > pixels.size()) return {};
    std::vector<int> v;
    // The cast to unsigned char keeps each value in 0 to 255.
    for (int c = 0; c < 4; ++c) v.push_back(static_cast<unsigned char>(pixels[i + c]));
    return v;
}

Frame getFrame(const ServeProcess& server, double time) {
    Frame f;
    std::ostringstream path;
    path << "/api/frame?time=" << time;
    const auto r = server.client()->Get(path.str().c_str());
    // Without a response, status keeps its default value.
    if (!r) return f;
    f.status = r->status;
    if (r->status != 200) {
        // On any status other than 200, the body holds the server's error text instead of pixels.
        f.body = r->body;
        return f;
    }
    // The raw body is the pixel data, and its size comes from the X-Width and X-Height headers.
    f.pixels = r->body;
    f.width = std::stoi(r->get_header_value("X-Width"));
    f.height = std::stoi(r->get_header_value("X-Height"));
    return f;
}

}  // namespace servetest
