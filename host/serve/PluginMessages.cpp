/*
 * Turns the host's trace events into the page's message list. Only "message" events count:
 * persistent ones replace or clear a single slot, and the rest are queued in recent.
 */
#include "host/serve/PluginMessages.h"

#include "ofxMessage.h"

namespace ofxhost::serve {

std::string messageKind(const std::string& type) {
    if (type == kOfxMessageError || type == kOfxMessageFatal) return "error";
    if (type == kOfxMessageWarning) return "warning";
    if (type == kOfxMessageLog) return "log";
    if (type == kOfxMessageQuestion) return "question";
    // Fatal messages are folded into "error", and any unknown type becomes "message".
    return "message";
}

void PluginMessages::take(const nlohmann::json& events) {
    for (const nlohmann::json& e : events) {
        if (e.value("event", "") != "message") continue;
        const std::string how = e.value("kind", "");
        // Clearing makes persistent null and adds nothing to recent.
        if (how == "clear persistent message") {
            persistent = nullptr;
            continue;
        }
        nlohmann::json m = {{"kind", messageKind(e.value("type", ""))},
                            {"text", e.value("text", "")},
                            {"persistent", how == "persistent message"}};
        // A new persistent message replaces the previous one. Every other kind is added to recent
        // in trace order.
        if (how == "persistent message")
            persistent = std::move(m);
        else
            recent.push_back(std::move(m));
    }
}

}  // namespace ofxhost::serve
