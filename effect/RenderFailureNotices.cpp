// Once-per-reason bookkeeping of the render failures told to the host.

#include "effect/RenderFailureNotices.h"

void RenderFailureNotices::report(const std::string& reason, const std::function<bool(const std::string&)>& show) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!postedReasons.insert(reason).second) return;  // already told: no flood
    if (show(reason)) persistentMessageShown = true;
}

void RenderFailureNotices::clearAfterGoodFrame(const std::function<void()>& clearShown) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!persistentMessageShown) return;
    clearShown();
    persistentMessageShown = false;
    // A persistent message goes away with the next good frame, so the same
    // reason may be shown again; one-off messages are never repeated.
    postedReasons.clear();
}
