// The memory suite: plain heap blocks.
#include <cstdlib>

#include "host/Suites.h"
#include "ofxMemory.h"

namespace ofxhost {

namespace {

// The handle argument is ignored. A zero-byte request allocates 1 byte, so a success always
// returns a non-null block that memoryFree can release.
OfxStatus memoryAlloc(void*, size_t bytes, void** data) {
    if (!data) return kOfxStatErrValue;
    *data = std::malloc(bytes ? bytes : 1);
    return *data ? kOfxStatOK : kOfxStatErrMemory;
}

// Hands the block straight to free, where a null pointer is a no-op.
OfxStatus memoryFree(void* data) {
    std::free(data);
    return kOfxStatOK;
}

const OfxMemorySuiteV1 kSuite = {memoryAlloc, memoryFree};

}  // namespace

const void* memorySuiteV1() { return &kSuite; }

}  // namespace ofxhost
