/*
 * Wraps pthreads behind integer handles and exit codes, and adds cached thread ids and a
 * nanosecond clock. BeginThread passes a heap-allocated start record to Run, which publishes the
 * new thread's id, frees the record and calls the thread function; BeginThread returns once that
 * id has arrived. A handle must be either waited for or closed, and only once, since joining and
 * detaching both give up the pthread.
 */
#include "platform/win/Threads.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

#include "platform/win/OSError.h"

namespace kx {

namespace kx_threads {
struct TStart {
  TThreadFunc Func;
  void* Parameter;
  std::promise<std::uint32_t> Id;
};

void* Run(void* AStart) {
  std::unique_ptr<TStart> start(static_cast<TStart*>(AStart));
  start->Id.set_value(GetCurrentThreadId());
  const TThreadFunc func = start->Func;
  void* parameter = start->Parameter;
  // The record is freed before the function starts, so a long-running thread does not keep it.
  start.reset();
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(func(parameter)));
}
}  // namespace kx_threads

std::uint32_t GetCurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

namespace {
// Asked for on every log entry, so each thread keeps its id after the first system call. A forked
// child's thread has a new id: the generation moves on in the child and every cache is stale.
std::atomic<std::uint32_t> gThreadIdGeneration{1};
void NewThreadIdGeneration() { gThreadIdGeneration.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

std::uint32_t GetCurrentThreadId() {
  static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, NewThreadIdGeneration) == 0; }();
  thread_local std::uint32_t id = 0;
  // Starts at 0 while the global generation starts at 1, so a thread's first call makes the system
  // call.
  thread_local std::uint32_t generation = 0;
  const std::uint32_t now = gThreadIdGeneration.load(std::memory_order_relaxed);
  // Without the fork handler a cached id could be stale in a child, so every call then asks the
  // kernel.
  if (generation != now || !registered) {
    id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    generation = now;
  }
  return id;
}

namespace {
// 0: the process's first thread is the main one.
std::atomic<std::uint32_t> gMainThreadId{0};
}  // namespace

bool IsMainThread() {
  const std::uint32_t main = gMainThreadId.load();
  return GetCurrentThreadId() == (main != 0 ? main : GetCurrentProcessId());
}

void SetMainThreadId(std::uint32_t AThreadId) { gMainThreadId.store(AThreadId); }

TThreadHandle BeginThread(std::size_t AStackSize, TThreadFunc AThreadFunc, void* AParameter, std::uint32_t& AThreadId) {
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return 0;
  if (AStackSize != 0) ::pthread_attr_setstacksize(&attr, AStackSize);
  auto* start = new kx_threads::TStart{AThreadFunc, AParameter, {}};
  // Taken before the thread exists, because Run may free the record as soon as it starts.
  std::future<std::uint32_t> id = start->Id.get_future();
  pthread_t thread{};
  const int rc = ::pthread_create(&thread, &attr, &kx_threads::Run, start);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    // Run never started, so the record is still owned here.
    delete start;
    SetLastError(static_cast<std::uint32_t>(rc));
    return 0;
  }
  AThreadId = id.get();
  return static_cast<TThreadHandle>(thread);
}

int WaitForThread(TThreadHandle AThread) {
  void* result = nullptr;
  ::pthread_join(static_cast<pthread_t>(AThread), &result);
  return static_cast<int>(reinterpret_cast<std::intptr_t>(result));
}

void CloseThreadHandle(TThreadHandle AThread) { ::pthread_detach(static_cast<pthread_t>(AThread)); }

// The code is packed as in Run, so WaitForThread unpacks both kinds of ending alike.
void ExitThread(int AExitCode) { ::pthread_exit(reinterpret_cast<void*>(static_cast<std::intptr_t>(AExitCode))); }

void Sleep(std::uint32_t AMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds)); }

bool QueryPerformanceCounter(std::int64_t& ACount) {
  timespec ts{};
  if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return FailWithErrno();
  // 2 s and 5 ns become 2000000005, in step with the frequency of 1000000000 per second.
  ACount = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  return true;
}

bool QueryPerformanceFrequency(std::int64_t& AFrequency) {
  AFrequency = 1000000000;
  return true;
}

}  // namespace kx
