// The host's record of what a plug-in did: parameter writes, draw-suite
// calls, messages and refused property writes, each tagged with the action
// that was running. Callers take the events recorded since a mark.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ofxhost {

class Trace {
  public:
    void add(const std::string& kind, nlohmann::json event);
    size_t mark() const;
    // Events since the mark, optionally only those of one kind.
    nlohmann::json since(size_t mark, const std::string& kind = "") const;
    nlohmann::json all() const { return since(0); }
    // Forgets every event (a long-running host that has read them); marks
    // taken before are no longer valid.
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> events_;
};

// The action running on this thread (for tagging trace events).
const char* currentAction();
void setCurrentAction(const char* action);

}  // namespace ofxhost
