// The multithread suite on real threads: multiThread runs the function on
// N threads (the calling one is index 0) and returns when all are done.
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "host/Handles.h"
#include "host/Suites.h"
#include "ofxMultiThread.h"

namespace ofxhost {

namespace {

// The thread count used when nThreads is 0, and reported as the CPU count. setThreadCount never
// lets it drop below 1.
std::atomic<unsigned int> g_threads{1};
// The index multiThreadIndex reports. It is 0 on any thread that multiThread did not spawn.
thread_local unsigned int t_index = 0;
// Marks threads started by multiThread, for multiThreadIsSpawnedThread.
thread_local bool t_spawned = false;

// A null function is a value error. With nThreads 0, the configured count is used.
OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void* arg) {
    if (!func) return kOfxStatErrValue;
    if (nThreads == 0) nThreads = g_threads.load();
    // A single thread runs inline on the caller as index 0 of 1, with no thread created.
    if (nThreads == 1) {
        func(0, 1, arg);
        return kOfxStatOK;
    }
    std::vector<std::thread> threads;
    std::atomic<bool> failed{false};
    try {
        // Indices 1 to n-1 run on new threads, each capturing func, its index, nThreads and arg by
        // value and the failed flag by reference.
        for (unsigned int i = 1; i < nThreads; ++i)
            threads.emplace_back([=, &failed] {
                t_index = i;
                t_spawned = true;
                try {
                    func(i, nThreads, arg);
                } catch (...) {
                    // Exceptions are caught inside the thread, because one escaping a std::thread
                    // would terminate the process.
                    failed = true;
                }
            });
    } catch (const std::exception&) {
        // If creating a thread throws, spawning stops. The threads already started and index 0
        // still run, each told nThreads, and the call reports failure.
        failed = true;
    }
    // The caller's own index is saved and restored, so a nested call on a spawned thread leaves
    // that thread's index as it was.
    const unsigned int savedIndex = t_index;
    t_index = 0;
    try {
        func(0, nThreads, arg);
    } catch (...) {
        failed = true;
    }
    t_index = savedIndex;
    // Every spawned thread is joined before returning, so arg only has to outlive the call.
    for (auto& t : threads) t.join();
    return failed ? kOfxStatFailed : kOfxStatOK;
}

OfxStatus multiThreadNumCPUs(unsigned int* n) {
    if (!n) return kOfxStatErrValue;
    *n = g_threads.load();
    return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* index) {
    if (!index) return kOfxStatErrValue;
    *index = t_index;
    return kOfxStatOK;
}

int multiThreadIsSpawnedThread() { return t_spawned ? 1 : 0; }

struct HostMutex {
    HostMutex() { registerHandle(this, HandleKind::Mutex); }
    ~HostMutex() { unregisterHandle(this); }
    std::recursive_mutex m;
};

OfxStatus mutexCreate(OfxMutexHandle* mutex, int lockCount) {
    if (!mutex) return kOfxStatErrValue;
    auto* m = new HostMutex;
    // The creating thread takes lockCount locks up front. The mutex is recursive, so counts above
    // 1 work, and each lock needs its own unlock.
    for (int i = 0; i < lockCount; ++i) m->m.lock();
    *mutex = reinterpret_cast<OfxMutexHandle>(m);
    return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle mutex) {
    HostMutex* m = handleCast<HostMutex>(mutex, HandleKind::Mutex);
    if (!m) return kOfxStatErrBadHandle;
    // Deleting runs the destructor, which unregisters the handle, so later calls with it report
    // bad-handle.
    delete m;
    return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle mutex) {
    HostMutex* m = handleCast<HostMutex>(mutex, HandleKind::Mutex);
    if (!m) return kOfxStatErrBadHandle;
    m->m.lock();
    return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle mutex) {
    HostMutex* m = handleCast<HostMutex>(mutex, HandleKind::Mutex);
    if (!m) return kOfxStatErrBadHandle;
    m->m.unlock();
    return kOfxStatOK;
}

OfxStatus mutexTryLock(const OfxMutexHandle mutex) {
    HostMutex* m = handleCast<HostMutex>(mutex, HandleKind::Mutex);
    if (!m) return kOfxStatErrBadHandle;
    // A lock held by another thread gives kOfxStatFailed. Because the mutex is recursive, the
    // thread that already holds it succeeds again.
    return m->m.try_lock() ? kOfxStatOK : kOfxStatFailed;
}

const OfxMultiThreadSuiteV1 kSuite = {
    multiThread, multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread, mutexCreate, mutexDestroy,
    mutexLock,   mutexUnLock,        mutexTryLock,
};

}  // namespace

// A count of zero is stored as 1.
void setThreadCount(unsigned int n) { g_threads = n ? n : 1; }

const void* multiThreadSuiteV1() { return &kSuite; }

}  // namespace ofxhost
