#include "gr/ThreadPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace gr {
namespace {

// Jobs of several callers run at once: each caller works on its own job and the workers
// spread over the jobs that still have chunks, so a short job never queues behind a long one.
class Pool {
 public:
  static Pool& Instance() {
    static Pool pool;
    return pool;
  }

  int Threads() const { return wanted_.load() > 0 ? wanted_.load() : Hardware(); }
  void SetThreads(int n) { wanted_ = std::max(n, 0); }

  void Run(int count, const std::function<void(int, int)>& body, int minChunk) {
    if (count <= 0) return;
    const int threads = std::min(Threads(), std::max(1, count / std::max(minChunk, 1)));
    if (threads <= 1 || inside_) {
      body(0, count);
      return;
    }
    Job job;
    job.body = &body;
    job.count = count;
    // Several chunks per thread balance uneven rows.
    job.chunks = std::min(count, threads * 4);
    job.helpers = threads - 1;
    {
      std::lock_guard<std::mutex> lk(m_);
      EnsureWorkers(job.helpers);
      jobs_.push_back(&job);
      job_count_.store(int(jobs_.size()), std::memory_order_relaxed);
    }
    if (job.helpers == 1) {
      cv_.notify_one();
    } else {
      cv_.notify_all();
    }
    Work(job, false);
    std::unique_lock<std::mutex> lk(m_);
    done_cv_.wait(lk, [&] { return job.finished == job.chunks && job.active == 0; });
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    job_count_.store(int(jobs_.size()), std::memory_order_relaxed);
    lk.unlock();
    if (job.error) std::rethrow_exception(job.error);
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lk(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
  }

 private:
  struct Job {
    const std::function<void(int, int)>* body = nullptr;
    int count = 0, chunks = 0;
    int helpers = 0;  // workers the job may have besides its caller
    std::atomic<int> next{0};
    int finished = 0;  // guarded by m_
    int active = 0;    // workers holding the job, guarded by m_
    std::exception_ptr error;
  };

  // The processors this process may run on (taskset, container limits), not all the machine has.
  static int Hardware() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
  }

  // Under m_.
  void EnsureWorkers(int n) {
    while (int(workers_.size()) < n) workers_.emplace_back([this] { Loop(); });
  }

  // Under m_: the job with chunks left that has the fewest workers, the newest among equals.
  Job* Pick() const {
    Job* best = nullptr;
    for (Job* j : jobs_)
      if (j->active < j->helpers && j->next.load(std::memory_order_relaxed) < j->chunks &&
          (!best || j->active <= best->active))
        best = j;
    return best;
  }

  // Runs chunks of the job until none is left; a worker leaves early when another caller
  // has posted a job, so that the workers can spread over both.
  void Work(Job& job, bool worker) {
    inside_ = true;
    int done = 0;
    std::exception_ptr err;
    for (int c; (c = job.next.fetch_add(1)) < job.chunks;) {
      const int b = int(std::int64_t(job.count) * c / job.chunks);
      const int e = int(std::int64_t(job.count) * (c + 1) / job.chunks);
      try {
        (*job.body)(b, e);
      } catch (...) {
        if (!err) err = std::current_exception();
      }
      ++done;
      if (worker && job_count_.load(std::memory_order_relaxed) > 1) break;
    }
    inside_ = false;
    std::lock_guard<std::mutex> lk(m_);
    if (err && !job.error) job.error = err;
    job.finished += done;
    if (worker) --job.active;
    if (job.finished == job.chunks && job.active == 0) done_cv_.notify_all();
  }

  void Loop() {
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [&] { return stop_ || (job = Pick()) != nullptr; });
        if (stop_) return;
        ++job->active;
      }
      Work(*job, true);
    }
  }

  std::atomic<int> wanted_{0};
  std::atomic<int> job_count_{0};  // jobs_.size(), read without the lock
  std::mutex m_;
  std::condition_variable cv_, done_cv_;
  std::vector<std::thread> workers_;
  std::vector<Job*> jobs_;  // guarded by m_
  bool stop_ = false;
  static thread_local bool inside_;
};

thread_local bool Pool::inside_ = false;

}  // namespace

int ThreadCount() { return Pool::Instance().Threads(); }
void SetThreadCount(int n) { Pool::Instance().SetThreads(n); }
void ParallelFor(int count, const std::function<void(int, int)>& body, int minChunk) {
  Pool::Instance().Run(count, body, minChunk);
}

}  // namespace gr
