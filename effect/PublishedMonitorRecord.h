#pragma once
// The audio monitor record as the viewer sees it. The render's audio step
// fills the instance's own record and then publishes a copy here; a click on
// the monitor, on the interact thread, works on a copy taken from here. One
// short-held lock, never held while anything else is called.

#include <mutex>

#include "audio/AudioVisualizerData.h"

class PublishedMonitorRecord {
  public:
    void publish(const AudioVisualizerData& record) {
        std::lock_guard<std::mutex> lock(mutex);
        published = record;
    }
    // All zero until the first render published one.
    AudioVisualizerData copy() const {
        std::lock_guard<std::mutex> lock(mutex);
        return published;
    }

  private:
    mutable std::mutex mutex;
    AudioVisualizerData published{};
};
