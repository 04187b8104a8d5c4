// Tasks per second through the framework's thread pool against a plain pool of std::thread
// workers on one mutex-guarded queue, with the same number of workers: a batch of small tasks
// queued from outside, and a batch where every task queues a second one from inside the pool
// (which the framework's pool keeps on the worker's own queue).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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
void RunBatches(benchmark::State& state, Pool& APool, QueueFn AQueue, bool ANested) {
  for (auto _ : state) {
    Batch batch(ANested ? 2 * BatchSize : BatchSize);
    for (int i = 0; i < BatchSize; ++i)
      AQueue(APool, [&] {
        if (ANested) AQueue(APool, [&] { batch.Done(); });
        batch.Done();
      });
    batch.Wait();
  }
  state.counters["tasks/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * BatchSize * (ANested ? 2 : 1), benchmark::Counter::kIsRate);
}

void FrameworkPool(benchmark::State& state) {
  kx::InitializeThreadPool();
  {
    kx::TThreadPool pool;
    pool.SetMinWorkerThreads(static_cast<std::int32_t>(state.range(0)));
    pool.SetMaxWorkerThreads(static_cast<std::int32_t>(state.range(0)));
    RunBatches(
        state, pool, [](kx::TThreadPool& p, std::function<void()> f) { p.QueueWorkItem(std::move(f)); },
        state.range(1) != 0);
  }
  kx::FinalizeThreadPool();
}

void PlainThreads(benchmark::State& state) {
  PlainPool pool(static_cast<int>(state.range(0)));
  RunBatches(
      state, pool, [](PlainPool& p, std::function<void()> f) { p.Queue(std::move(f)); }, state.range(1) != 0);
}

// Arguments: workers, and whether each task queues a second one.
BENCHMARK(FrameworkPool)->ArgsProduct({{2, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainThreads)->ArgsProduct({{2, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
