// Render failures reported to the host through its message suite, so that
// the user sees why a frame is missing without reading the log file.
#include <exception>

#include "effect/GenericEffect.h"

void GenericEffect::reportRenderFailure(const std::string& reason) noexcept {
    try {
        std::lock_guard<std::mutex> lock(messageMutex);
        if (!postedReasons.insert(reason).second) return;  // already told: no flood
        const std::string text = "Render failed: " + reason;
        if (setPersistentMessage(OFX::Message::eMessageError, "", text) != OFX::Message::eMessageReplyFailed) {
            persistentMessageShown = true;
            return;
        }
        sendMessage(OFX::Message::eMessageError, "", text);
    } catch (...) {
        // Telling the host is a courtesy; the failure itself is already logged.
    }
}

void GenericEffect::clearRenderFailure() noexcept {
    try {
        std::lock_guard<std::mutex> lock(messageMutex);
        if (!persistentMessageShown) return;
        clearPersistentMessage();
        persistentMessageShown = false;
        // A persistent message goes away with the next good frame, so the
        // same reason may be shown again; one-off messages are never repeated.
        postedReasons.clear();
    } catch (...) {}
}
