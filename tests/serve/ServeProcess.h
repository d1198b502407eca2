// An 'ofxhost serve' running for a test: started on a free port, its
// address read from the line it prints, talked to with an HTTP client, and
// ended (SIGTERM, then SIGKILL) when the test is done with it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace servetest {

class ServeProcess {
  public:
    // Runs ofxhost serve BUNDLE --port 0 ARGS...; started() tells whether
    // the address line came within the time allowed.
    ServeProcess(const std::string& bundle, const std::vector<std::string>& args = {});
    ~ServeProcess();

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& token() const { return token_; }
    pid_t pid() const { return pid_; }
    // What the server wrote on stderr so far (for failure messages).
    std::string errors() const;

    // A client for the server, sending the token in its header.
    std::unique_ptr<httplib::Client> client(bool withToken = true) const;
    // GET / POST with the token; the JSON body, and the status in status.
    nlohmann::json get(const std::string& path, int& status) const;
    nlohmann::json post(const std::string& path, const nlohmann::json& body, int& status) const;
    // The worker's process id (the server's one child that is not the
    // build watcher), or -1.
    pid_t workerPid() const;

    // Sends sig and waits up to timeoutMs for the exit; the exit code, 128 +
    // signal, or -1 when it did not end.
    int stop(int sig, int timeoutMs);

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string token_;
    std::string errPath_;
};

// The frame at time t: status, pixels and headers.
struct Frame {
    int status = 0;
    std::string pixels;  // RGBA, rows top-down
    int width = 0, height = 0;
    std::string body;  // the error's JSON, when status is not 200
    // The pixel at (x, y) from the top left.
    std::vector<int> at(int x, int y) const;
};
Frame getFrame(const ServeProcess& server, double time = 0);

}  // namespace servetest
