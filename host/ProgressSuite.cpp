// The progress suite, versions 1 and 2: a plug-in's progress goes to stderr
// as "ofxhost: progress LABEL N%" lines (at the start, at each tenth and at
// the end) and into the trace; an update answers "stop" once the host's
// abort check would (--abort-after).
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "host/Handles.h"
#include "host/Host.h"
#include "host/Instance.h"
#include "host/Objects.h"
#include "host/Suites.h"
#include "ofxProgress.h"

namespace ofxhost {

namespace {

struct Progress {
    std::string label;
    int tenths = -1;  // the last tenth reported
};

// Guards the progress map, keyed by effect handle, so each instance has at most one progress
// running.
std::mutex g_progressMutex;
std::map<const void*, Progress>& progresses() {
    static std::map<const void*, Progress> running;
    return running;
}

EffectObject* instanceOf(void* handle) {
    EffectObject* e = handleCast<EffectObject>(handle, HandleKind::Effect);
    return e && e->instance ? e : nullptr;
}

void report(const Progress& p, const std::string& state) {
    std::fprintf(stderr, "ofxhost: progress %s %s\n", p.label.c_str(), state.c_str());
    if (Host* host = Host::current()) host->trace().add("progress", {{"label", p.label}, {"state", state}});
}

OfxStatus start(void* handle, const char* label) {
    if (!instanceOf(handle)) return kOfxStatErrBadHandle;
    std::lock_guard<std::mutex> lock(g_progressMutex);
    Progress& p = progresses()[handle];
    // A repeated start restarts the entry. A null or empty label becomes "(unnamed)", and tenths
    // starts at 0 so an update at 0 does not print 0% again.
    p = Progress{label && *label ? label : "(unnamed)", 0};
    report(p, "0%");
    return kOfxStatOK;
}

OfxStatus startV2(void* handle, const char* message, const char*) { return start(handle, message); }

OfxStatus update(void* handle, double progress) {
    EffectObject* e = instanceOf(handle);
    if (!e) return kOfxStatErrBadHandle;
    {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        // An update with no prior start creates an entry with an empty label and tenths -1, so its
        // first value is always printed.
        Progress& p = progresses()[handle];
        // Progress is clamped to [0, 1], and NaN or infinite values count as 0. The small epsilon
        // keeps a product a hair below a whole tenth from flooring to the one below. A progress of
        // 0.55 gives 5 and prints 50%, and repeated values within one tenth print nothing.
        const double done = std::isfinite(progress) ? std::fmin(std::fmax(progress, 0.0), 1.0) : 0.0;
        const int tenths = static_cast<int>(std::floor(done * 10.0 + 1e-9));
        if (tenths != p.tenths) {
            p.tenths = tenths;
            report(p, std::to_string(tenths * 10) + "%");
        }
    }
    // The abort check runs outside the lock; kOfxStatReplyNo is the stop answer to the plug-in.
    return e->instance->abortRequested() ? kOfxStatReplyNo : kOfxStatOK;
}

OfxStatus end(void* handle) {
    if (!instanceOf(handle)) return kOfxStatErrBadHandle;
    std::lock_guard<std::mutex> lock(g_progressMutex);
    auto it = progresses().find(handle);
    // Ending a progress that was never started succeeds without printing anything.
    if (it == progresses().end()) return kOfxStatOK;
    report(it->second, "done");
    progresses().erase(it);
    return kOfxStatOK;
}

const OfxProgressSuiteV1 kSuiteV1 = {start, update, end};
// Version 2 differs only in start, whose extra argument is ignored.
const OfxProgressSuiteV2 kSuiteV2 = {startV2, update, end};

}  // namespace

const void* progressSuiteV1() { return &kSuiteV1; }
const void* progressSuiteV2() { return &kSuiteV2; }

}  // namespace ofxhost
