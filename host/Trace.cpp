/*
 * Keeps plug-in events as JSON objects in one mutex-guarded vector, tagging each with the calling
 * thread's current action unless the event already names one. Readers take a mark and later copy
 * the events recorded after it.
 */
#include "host/Trace.h"

namespace ofxhost {

namespace {
// Thread-local, so each thread tags events with its own action; empty means none.
thread_local const char* t_action = "";
}

const char* currentAction() { return t_action; }
void setCurrentAction(const char* action) { t_action = action ? action : ""; }

void Trace::add(const std::string& kind, nlohmann::json event) {
    event["event"] = kind;
    // Tagging is done before the lock is taken, and "event" overwrites any key of that name.
    if (!event.contains("during")) event["during"] = currentAction();
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
}

size_t Trace::mark() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

void Trace::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

nlohmann::json Trace::since(size_t mark, const std::string& kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json out = nlohmann::json::array();
    // A mark at or past the end, such as one taken before clear, yields an empty array.
    for (size_t i = mark; i < events_.size(); ++i)
        if (kind.empty() || events_[i]["event"] == kind) out.push_back(events_[i]);
    return out;
}

}  // namespace ofxhost
