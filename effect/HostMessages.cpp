// What the user is told about frames through the host's message suite, so
// that a missing or reduced frame explains itself without the log file.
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

void GenericEffect::reportGoodFrame(const std::vector<std::string>& warnings) noexcept {
    try {
        std::string warning;
        for (const std::string& w : warnings) warning += (warning.empty() ? "" : "\n") + w;
        failureNotices.afterGoodFrame(
            warning,
            [this](const std::string& text) {
                if (setPersistentMessage(OFX::Message::eMessageWarning, "", text) != OFX::Message::eMessageReplyFailed)
                    return true;
                sendMessage(OFX::Message::eMessageWarning, "", text);
                return false;
            },
            [this] { clearPersistentMessage(); });
    } catch (...) {}
}

bool GenericEffect::abortedByHost() noexcept {
    try {
        return abort();
    } catch (...) {
        return false;
    }
}
