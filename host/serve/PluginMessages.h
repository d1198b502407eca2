// The plug-in's messages as the page shows them, read from the host's
// trace: {"kind": "error"|"warning"|"message"|"log"|"question", "text",
// "persistent"}. A persistent message stays until the plug-in clears it.
#pragma once

#include <nlohmann/json.hpp>

namespace ofxhost::serve {

struct PluginMessages {
    nlohmann::json recent = nlohmann::json::array();  // one-off messages not handed out yet
    nlohmann::json persistent;                        // the one set now, or null

    // Takes the message events among trace events.
    void take(const nlohmann::json& events);
};

// "error" for OfxMessageError (and OfxMessageFatal), "warning", … .
std::string messageKind(const std::string& ofxType);

}  // namespace ofxhost::serve
