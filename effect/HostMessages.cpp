// Render failures reported to the host through its message suite, so that
// the user sees why a frame is missing without reading the log file.
#include <exception>

#include "effect/GenericEffect.h"

void GenericEffect::reportRenderFailure(const std::string& reason) noexcept {
    try {
        failureNotices.report(reason, [this](const std::string& told) {
            const std::string text = "Render failed: " + told;
            if (setPersistentMessage(OFX::Message::eMessageError, "", text) != OFX::Message::eMessageReplyFailed)
                return true;
            sendMessage(OFX::Message::eMessageError, "", text);
            return false;
        });
    } catch (...) {
        // Telling the host is a courtesy; the failure itself is already logged.
    }
}

void GenericEffect::clearRenderFailure() noexcept {
    try {
        failureNotices.clearAfterGoodFrame([this] { clearPersistentMessage(); });
    } catch (...) {}
}
