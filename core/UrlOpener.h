#pragma once
// Opens a web page in the user's browser through the desktop opener
// (xdg-open by default). The opener runs as a child process with an argument
// vector, never through a shell, so the address reaches it as one literal
// argument; only http and https addresses are opened. Opening never waits
// for the opener: finished openers are collected at the next open and when
// the UrlOpener goes away.
//
// Nothing here throws.

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

// True for "http://..." and "https://..." (scheme in any case) with a host
// part, and without blanks, quotes or control characters.
bool isOpenableWebAddress(const std::string& address);

class UrlOpener {
  public:
    // program: the opener's name, looked up on PATH, or a path.
    explicit UrlOpener(std::string program = "xdg-open");
    ~UrlOpener();

    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    // Starts the opener on address and returns at once. False with a reason
    // when the address is refused or the opener cannot be started.
    bool open(const std::string& address, std::string& error);

  private:
    // Reaps openers that have ended; call with mutex held.
    void collectFinished();

    std::string program;
    std::mutex mutex;
    std::vector<pid_t> running;
};
