// Tasks per second through the framework's thread pool against a plain pool of std::thread
// workers on one mutex-guarded queue, with the same number of workers (1, 2, 4, 8): a batch of
// small tasks queued from outside, and a batch where every task queues a second one from inside
// the pool (which the framework's pool keeps on the worker's own queue). Each iteration runs a
// batch through both pools, one after the other.
//
// Run it pinned to one core, for instance: taskset -c 7 build/release-bench/bench/kx_app_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchRace.h"
#include "app/System.Threading.kx.h"

namespace {

constexpr int BatchSize = 100000;

// Counts finished tasks and lets the benchmark wait for the whole batch.
class Batch {
 public:
  explicit Batch(int ACount) : left_(ACount) {}
  void Done() {
    if (--left_ == 0) {
      std::lock_guard guard(lock_);
      cv_.notify_all();
    }
  }
  void Wait() {
    std::unique_lock guard(lock_);
    cv_.wait(guard, [&] { return left_.load() == 0; });
  }

 private:
  std::atomic<int> left_;
  std::mutex lock_;
  std::condition_variable cv_;
};

class PlainPool {
 public:
  explicit PlainPool(int AWorkers) {
    for (int i = 0; i < AWorkers; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~PlainPool() {
    {
      std::lock_guard guard(lock_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void Queue(std::function<void()> ATask) {
    {
      std::lock_guard guard(lock_);
      tasks_.push_back(std::move(ATask));
    }
    cv_.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock guard(lock_);
        cv_.wait(guard, [&] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

template <typename Pool, typename QueueFn>
void RunBatch(Pool& APool, QueueFn AQueue, bool ANested) {
  Batch batch(ANested ? 2 * BatchSize : BatchSize);
  for (int i = 0; i < BatchSize; ++i)
    AQueue(APool, [&] {
      if (ANested) AQueue(APool, [&] { batch.Done(); });
      batch.Done();
    });
  batch.Wait();
}

// Arguments: workers, and whether each task queues a second one. "ratio" is the framework
// pool's best rate over the plain pool's (above 1 is faster).
void ThreadPool(benchmark::State& state) {
  const auto workers = static_cast<int>(state.range(0));
  const bool nested = state.range(1) != 0;
  kx::InitializeThreadPool();
  {
    kx::TThreadPool pool;
    pool.SetMinWorkerThreads(workers);
    pool.SetMaxWorkerThreads(workers);
    PlainPool plain(workers);
    kxbench::TRace race;
    for (auto _ : state) {
      race.Round(
          [&] {
            RunBatch(
                pool, [](kx::TThreadPool& p, std::function<void()> f) { p.QueueWorkItem(std::move(f)); }, nested);
          },
          [&] { RunBatch(plain, [](PlainPool& p, std::function<void()> f) { p.Queue(std::move(f)); }, nested); });
    }
    race.ReportRates(state, "plain", BatchSize * (nested ? 2.0 : 1.0), "tasks/s");
  }
  kx::FinalizeThreadPool();
}

BENCHMARK(ThreadPool)
    ->ArgNames({"workers", "inside"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
