#include "core/UrlOpener.h"

#include "core/ChildSpawnSetup.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

extern char** environ;

bool isOpenableWebAddress(const std::string& address) {
    std::string scheme;
    const size_t colon = address.find("://");
    if (colon == std::string::npos) return false;
    for (size_t i = 0; i < colon; ++i)
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
    if (scheme != "http" && scheme != "https") return false;
    const size_t hostStart = colon + 3;
    if (hostStart >= address.size() || address[hostStart] == '/') return false;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`') return false;
    }
    return true;
}

UrlOpener::UrlOpener(std::string program) : program(std::move(program)) {}

UrlOpener::~UrlOpener() {
    std::lock_guard<std::mutex> lock(mutex);
    collectFinished();
    // An opener still running is left to end on its own; it belongs to the
    // host process from here on.
}

void UrlOpener::collectFinished() {
    std::vector<pid_t> still;
    for (pid_t pid : running) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == 0) still.push_back(pid);  // running; r < 0: already reaped by the host
    }
    running.swap(still);
}

bool UrlOpener::open(const std::string& address, std::string& error) {
    if (!isOpenableWebAddress(address)) {
        error = "not an http or https address: " + address;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    collectFinished();

    // The opener talks to nobody: no terminal input, and its chatter does not
    // end up in the host's output.
    ChildSpawnSetup setup(-1);

    std::string arg0 = program;
    std::string arg1 = address;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), argv, environ);
    if (rc != 0) {
        error = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    running.push_back(pid);
    return true;
}
