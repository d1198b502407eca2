// A fixed pool of worker threads, started on first use. Each parallelFor
// posts a job; idle workers join the job and take chunks from its atomic
// cursor while the caller does the same, so the caller never waits for a
// worker to wake before work starts. The caller withdraws the job once the
// cursor is exhausted and waits only for workers still inside a chunk.

#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace cuda_cpu {
namespace {

struct Job {
    RangeFn fn;
    void* context;
    std::uint64_t count;
    std::uint64_t grain;
    std::atomic<std::uint64_t> next{0};
    int helpers = 0;     // workers inside the job; guarded by the pool mutex
    int maxHelpers = 0;  // workers that may join it
    std::condition_variable helpersDone;
};

void drain(Job& job) {
    while (true) {
        const std::uint64_t begin = job.next.fetch_add(job.grain, std::memory_order_relaxed);
        if (begin >= job.count) return;
        job.fn(job.context, begin, std::min(job.count, begin + job.grain));
    }
}

class WorkerPool {
  public:
    WorkerPool() {
        unsigned threads = std::thread::hardware_concurrency();
        if (const char* env = std::getenv("CUDA_CPU_THREADS")) {
            const long n = std::strtol(env, nullptr, 10);
            if (n > 0 && n <= 256) threads = static_cast<unsigned>(n);
        }
        threads_ = std::max(1u, threads);
        for (unsigned i = 1; i < threads_; ++i) workers_.emplace_back([this] { workerLoop(); });
    }

    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    int threads() const { return static_cast<int>(threads_); }

    void run(Job& job) {
        if (workers_.empty() || job.maxHelpers == 0) {
            drain(job);
            return;
        }
        std::list<Job*>::iterator it;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            it = jobs_.insert(jobs_.end(), &job);
        }
        wake_.notify_all();
        drain(job);
        std::unique_lock<std::mutex> lock(mutex_);
        jobs_.erase(it);
        job.helpersDone.wait(lock, [&job] { return job.helpers == 0; });
    }

  private:
    void workerLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            Job* job = nullptr;
            wake_.wait(lock, [this, &job] {
                job = firstPending();
                return stopping_ || job != nullptr;
            });
            if (stopping_) return;
            ++job->helpers;
            lock.unlock();
            drain(*job);
            lock.lock();
            if (--job->helpers == 0) job->helpersDone.notify_all();
        }
    }

    // The first listed job with chunks left and room for a worker; a drained
    // job stays listed until its caller withdraws it.
    Job* firstPending() const {
        for (Job* j : jobs_)
            if (j->helpers < j->maxHelpers && j->next.load(std::memory_order_relaxed) < j->count) return j;
        return nullptr;
    }

    unsigned threads_ = 1;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::list<Job*> jobs_;
    bool stopping_ = false;
};

WorkerPool& pool() {
    static WorkerPool p;
    return p;
}

// At most this many host threads per parallelFor (0: all of the pool's).
std::atomic<int> g_threadLimit{0};

}  // namespace

void parallelFor(std::uint64_t count, std::uint64_t grain, RangeFn fn, void* context) {
    if (count == 0) return;
    Job job;
    job.fn = fn;
    job.context = context;
    job.count = count;
    job.grain = std::max<std::uint64_t>(1, grain);
    const int limit = g_threadLimit.load(std::memory_order_relaxed);
    const int threads = limit > 0 ? std::min(limit, parallelism()) : parallelism();
    job.maxHelpers = threads - 1;
    if (job.grain >= count) {
        drain(job);
        return;
    }
    pool().run(job);
}

int parallelism() { return pool().threads(); }

void limitParallelism(int threads) { g_threadLimit.store(threads > 0 ? threads : 0, std::memory_order_relaxed); }

}  // namespace cuda_cpu
