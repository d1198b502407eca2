// Host threads and mutexes, with local fallbacks when the host has no
// multithread suite.

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

#include "ofxsMultiThread.h"
#include "ofxsSupportPrivate.h"

namespace OFX {
namespace MultiThread {

namespace {

// What one multiThread call shares with its workers: the processor and the
// first exception any of them threw.
struct Job {
    Processor* processor;
    std::mutex mutex;
    // Only the first exception is kept; later ones from other bands are dropped.
    std::exception_ptr error;
};

// Every exception is caught here so none escapes through the host's thread callback; the mutex
// serialises bands that fail at the same time.
void runWorker(unsigned int threadIndex, unsigned int threadMax, void* arg) {
    Job* job = static_cast<Job*>(arg);
    try {
        job->processor->multiThreadFunction(threadIndex, threadMax);
    } catch (...) {
        std::lock_guard<std::mutex> lock(job->mutex);
        if (!job->error) job->error = std::current_exception();
    }
}

}  // namespace

Processor::Processor() = default;
Processor::~Processor() = default;

void Processor::multiThread(unsigned int nCPUs) {
    // A count of 0 means use every available CPU; the second check keeps the count at least 1,
    // since a count of 0 would run no band.
    if (nCPUs == 0) nCPUs = getNumCPUs();
    if (nCPUs == 0) nCPUs = 1;
    Job job;
    job.processor = this;
    if (nCPUs == 1 || Private::gThreadSuite == nullptr) {
        // One band (or no host threads): run the bands in turn here.
        for (unsigned int i = 0; i < nCPUs; ++i) runWorker(i, nCPUs, &job);
    } else {
        // A failing host status throws from here, before any exception a worker stored is
        // rethrown.
        throwSuiteStatusException(Private::gThreadSuite->multiThread(&runWorker, nCPUs, &job));
    }
    // Worker exceptions are rethrown on the calling thread only after all bands have finished.
    if (job.error) std::rethrow_exception(job.error);
}

unsigned int getNumCPUs() {
    unsigned int n = 1;
    if (Private::gThreadSuite != nullptr) {
        // A failing host query counts as one CPU rather than leaving n undefined.
        if (Private::gThreadSuite->multiThreadNumCPUs(&n) != kOfxStatOK) n = 1;
    } else {
        // hardware_concurrency returns 0 when it cannot tell; max raises that to 1.
        n = std::max(1u, std::thread::hardware_concurrency());
    }
    return n == 0 ? 1 : n;
}

unsigned int getThreadIndex() {
    unsigned int index = 0;
    // The host status is ignored, so a failed query reports index 0.
    if (Private::gThreadSuite != nullptr) Private::gThreadSuite->multiThreadIndex(&index);
    return index;
}

bool isSpawnedThread() {
    return Private::gThreadSuite != nullptr && Private::gThreadSuite->multiThreadIsSpawnedThread() != 0;
}

Mutex::Mutex(int lockCount) {
    // The host mutex is used only when a thread suite exists and creation succeeds with a non-null
    // handle; otherwise a local recursive mutex is built.
    if (Private::gThreadSuite != nullptr && Private::gThreadSuite->mutexCreate(&_handle, lockCount) == kOfxStatOK &&
        _handle != nullptr)
        return;
    _handle = nullptr;
    _local = std::make_unique<std::recursive_mutex>();
    // The local mutex is locked lockCount times at construction, so it starts held that many times
    // by the constructing thread, and that thread must unlock it as often.
    for (int i = 0; i < lockCount; ++i) _local->lock();
}

Mutex::~Mutex() {
    // Only a host handle is destroyed here; the local mutex, when used, is released by its
    // unique_ptr.
    if (_handle != nullptr && Private::gThreadSuite != nullptr) Private::gThreadSuite->mutexDestroy(_handle);
}

void Mutex::lock() {
    if (_local) {
        _local->lock();
        return;
    }
    // The host path relies on gThreadSuite still being set, since _local is empty only when
    // construction used the host suite.
    throwSuiteStatusException(Private::gThreadSuite->mutexLock(_handle));
}

void Mutex::unlock() {
    if (_local) {
        _local->unlock();
        return;
    }
    throwSuiteStatusException(Private::gThreadSuite->mutexUnLock(_handle));
}

bool Mutex::tryLock() {
    if (_local) return _local->try_lock();
    // A non-OK host status, whatever its cause, is reported as failure to take the lock.
    return Private::gThreadSuite->mutexTryLock(_handle) == kOfxStatOK;
}

}  // namespace MultiThread
}  // namespace OFX
