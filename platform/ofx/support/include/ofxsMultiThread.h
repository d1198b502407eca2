#ifndef OFXS_MULTITHREAD_H
#define OFXS_MULTITHREAD_H

// Threads and mutexes through the host's multithread suite. Without the
// suite, work runs on the calling thread and mutexes are local.

#include <memory>
#include <mutex>

#include "ofxsCore.h"

namespace OFX {
namespace MultiThread {

// Work split over the host's threads. multiThread runs multiThreadFunction
// once per thread index; an exception thrown on any thread is caught there
// and the first one is rethrown on the calling thread once all have ended.
class Processor {
  public:
    Processor();
    virtual ~Processor();
    virtual void multiThreadFunction(unsigned int threadId, unsigned int nThreads) = 0;
    // nCPUs 0 means one per CPU the host reports.
    virtual void multiThread(unsigned int nCPUs = 0);
};

unsigned int getNumCPUs();
unsigned int getThreadIndex();
bool isSpawnedThread();

class Mutex {
  public:
    explicit Mutex(int lockCount = 0);
    virtual ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();
    // True when the lock was taken.
    bool tryLock();

  private:
    OfxMutexHandle _handle = nullptr;
    std::unique_ptr<std::recursive_mutex> _local;
};

class AutoMutex {
  public:
    explicit AutoMutex(Mutex& mutex) : _mutex(mutex) { _mutex.lock(); }
    ~AutoMutex() { _mutex.unlock(); }
    AutoMutex(const AutoMutex&) = delete;
    AutoMutex& operator=(const AutoMutex&) = delete;

  private:
    Mutex& _mutex;
};

}  // namespace MultiThread
}  // namespace OFX

#endif  // OFXS_MULTITHREAD_H
