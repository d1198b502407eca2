// The time line suite over the host's one time line.
#include "host/Host.h"
#include "host/Suites.h"
#include "ofxTimeLine.h"

namespace ofxhost {

namespace {

// Returns kOfxStatErrValue both for a null out-pointer and when no host is current.
OfxStatus getTime(void*, double* time) {
    Host* h = Host::current();
    if (!time || !h) return kOfxStatErrValue;
    *time = h->time;
    return kOfxStatOK;
}

// Sets the host's time with no check against the bounds and records a gotoTime trace event.
OfxStatus gotoTime(void*, double time) {
    Host* h = Host::current();
    if (!h) return kOfxStatFailed;
    h->time = time;
    h->trace().add("gotoTime", {{"time", time}});
    return kOfxStatOK;
}

// Fails with kOfxStatErrValue if either out-pointer is null, writing neither.
OfxStatus getTimeBounds(void*, double* first, double* last) {
    Host* h = Host::current();
    if (!h || !first || !last) return kOfxStatErrValue;
    *first = h->timeFirst;
    *last = h->timeLast;
    return kOfxStatOK;
}

// Entries follow the field order of OfxTimeLineSuiteV1.
const OfxTimeLineSuiteV1 kSuite = {getTime, gotoTime, getTimeBounds};

}  // namespace

const void* timeLineSuiteV1() { return &kSuite; }

}  // namespace ofxhost
