// Once-per-reason bookkeeping of what the host was told about the frames.

#include "effect/RenderFailureNotices.h"

void RenderFailureNotices::report(const std::string& reason, const Show& show) {
    std::lock_guard<std::mutex> lock(mutex);
    warningTold.clear();                               // a failure replaces any warning
    if (!postedReasons.insert(reason).second) return;  // already told: no flood
    if (show(reason)) persistentMessageShown = true;
}

void RenderFailureNotices::afterGoodFrame(const std::string& warning, const Show& showWarning,
                                          const std::function<void()>& clearShown) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!warning.empty()) {
        if (warning == warningTold) return;
        warningTold = warning;
        postedReasons.clear();
        persistentMessageShown = showWarning(warning);
        return;
    }
    warningTold.clear();
    if (!persistentMessageShown) return;
    clearShown();
    persistentMessageShown = false;
    // A persistent message goes away with the next good frame, so the same
    // reason may be shown again; one-off messages are never repeated.
    postedReasons.clear();
}
