#include "gr/ThreadPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace gr {
namespace {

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
    int threads = std::min(Threads(), std::max(1, count / std::max(minChunk, 1)));
    if (threads <= 1 || inside_) {
      body(0, count);
      return;
    }
    std::lock_guard<std::mutex> one(run_mutex_);  // one parallel job at a time
    EnsureWorkers(threads - 1);
    // Several chunks per thread balance uneven rows.
    const int chunks = std::min(count, threads * 4);
    Job job;
    job.body = &body;
    job.count = count;
    job.chunks = chunks;
    {
      std::lock_guard<std::mutex> lk(m_);
      job_ = &job;
      ++generation_;
    }
    cv_.notify_all();
    Work(job, false);
    std::unique_lock<std::mutex> lk(m_);
    done_cv_.wait(lk, [&] { return job.finished == job.chunks && job.active == 0; });
    job_ = nullptr;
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

  void EnsureWorkers(int n) {
    while (int(workers_.size()) < n) workers_.emplace_back([this] { Loop(); });
  }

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
    }
    inside_ = false;
    std::lock_guard<std::mutex> lk(m_);
    if (err && !job.error) job.error = err;
    job.finished += done;
    if (worker) --job.active;
    if (job.finished == job.chunks && job.active == 0) done_cv_.notify_all();
  }

  void Loop() {
    unsigned seen = 0;
    for (;;) {
      Job* job;
      {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [&] { return stop_ || (job_ && generation_ != seen); });
        if (stop_) return;
        seen = generation_;
        job = job_;
        ++job->active;
      }
      Work(*job, true);
    }
  }

  std::atomic<int> wanted_{0};
  std::mutex run_mutex_, m_;
  std::condition_variable cv_, done_cv_;
  std::vector<std::thread> workers_;
  Job* job_ = nullptr;
  unsigned generation_ = 0;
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
