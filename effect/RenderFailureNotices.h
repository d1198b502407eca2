#pragma once
// The render failures an instance has told the host about. Each distinct
// reason is told once; a persistent message goes away with the next good
// frame, after which the same reason may be told again. One-off messages
// (hosts without persistent messages) are never repeated.
//
// Lock: its own mutex, held while the host is told, never with another lock.

#include <functional>
#include <mutex>
#include <set>
#include <string>

class RenderFailureNotices {
  public:
    // show(reason) tells the host and returns true when it put up a
    // persistent message. Not called for a reason already told.
    void report(const std::string& reason, const std::function<bool(const std::string&)>& show);
    // After a good frame: calls clearShown when a persistent message is up,
    // and forgets the reasons told.
    void clearAfterGoodFrame(const std::function<void()>& clearShown);

  private:
    std::mutex mutex;
    std::set<std::string> postedReasons;
    bool persistentMessageShown = false;
};
