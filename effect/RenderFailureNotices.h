#pragma once
// What an instance has told the host about its frames. Each distinct failure
// reason is told once; a persistent message goes away with the next good
// frame, after which the same reason may be told again. One-off messages
// (hosts without persistent messages) are never repeated. A good frame that
// rendered less than the user asked for (a capped count) carries a warning:
// it is told once while it stays the same, and goes away with the first
// frame without one.
//
// Lock: its own mutex, held while the host is told, never with another lock.

#include <functional>
#include <mutex>
#include <set>
#include <string>

class RenderFailureNotices {
  public:
    // show(text) tells the host and returns true when it put up a persistent
    // message.
    using Show = std::function<bool(const std::string&)>;

    // A failed frame: show(reason) unless that reason was already told.
    void report(const std::string& reason, const Show& show);
    // A good frame with its warning (empty: none). A warning not up yet is
    // told with showWarning; without one, a persistent message that is up is
    // cleared with clearShown and the reasons told are forgotten.
    void afterGoodFrame(const std::string& warning, const Show& showWarning, const std::function<void()>& clearShown);

  private:
    std::mutex mutex;
    std::set<std::string> postedReasons;
    std::string warningTold;  // the warning of the last good frames, once told
    bool persistentMessageShown = false;
};
