/*
 * Interrupts a chosen thread with a queued signal and runs a caller's procedure inside the
 * handler, handing it the interrupted registers. Askers are serialised by a mutex and share one
 * static request, so the procedure, its data and the semaphore serve a single request at a time.
 * The asker fills the request, publishes it, sends the signal and waits; the atomic state decides
 * whether the handler or the timeout wins. The stack-top query sends no signal and asks the thread
 * library instead.
 */
#include "platform/win/ThreadContext.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/win/OSError.h"

namespace kx {

namespace kx_thread_context {

// A request goes from rsRequested to rsRunning when the handler takes it, or to rsAbandoned when
// the asker times out; both compare against rsRequested, so only one can succeed.
enum TRequestState : int { rsIdle, rsRequested, rsRunning, rsDone, rsAbandoned };

// One request at a time: the askers queue on AskLock. The handler takes a request only when
// the signal carries the current generation and the request is still waited for, so a late
// answer to an abandoned request never touches the asker's data.
struct TRequest {
  std::atomic<int> State{rsIdle};
  std::atomic<int> Generation{0};
  TThreadContextProc Proc = nullptr;
  void* Data = nullptr;
  sem_t Done;
};

TRequest gRequest;
std::mutex gAskLock;
bool gHandlerInstalled = false;

int ContextSignal() { return SIGRTMIN + 6; }

void Handler(int, siginfo_t* AInfo, void* AContext) {
  // The interrupted code may be about to read errno, so its value is put back at the end.
  const int saved = errno;
  if (AInfo->si_code == SI_QUEUE && AInfo->si_value.sival_int == gRequest.Generation.load()) {
    int expected = rsRequested;
    if (gRequest.State.compare_exchange_strong(expected, rsRunning)) {
      const auto& registers = static_cast<const ucontext_t*>(AContext)->uc_mcontext.gregs;
      TThreadContext context;
      context.Rip = static_cast<std::uintptr_t>(registers[REG_RIP]);
      context.Rsp = static_cast<std::uintptr_t>(registers[REG_RSP]);
      context.Rbp = static_cast<std::uintptr_t>(registers[REG_RBP]);
      gRequest.Proc(gRequest.Data, context);
      gRequest.State.store(rsDone);
      ::sem_post(&gRequest.Done);
    }
  }
  errno = saved;
}

bool InstallHandler() {
  if (gHandlerInstalled) return true;
  if (::sem_init(&gRequest.Done, 0, 0) != 0) return FailWithErrno();
  struct sigaction action {};
  action.sa_sigaction = &Handler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (::sigaction(ContextSignal(), &action, nullptr) != 0) {
    // sem_destroy may overwrite errno, so the error of sigaction is restored before FailWithErrno
    // runs.
    const int error = errno;
    ::sem_destroy(&gRequest.Done);
    errno = error;
    return FailWithErrno();
  }
  gHandlerInstalled = true;
  return true;
}

bool Mapped(std::uintptr_t AAddress) {
  // mincore needs a page-aligned start and fails for an unmapped page; with 4096-byte pages,
  // 0x7f1234 is tested at 0x7f1000.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  unsigned char resident = 0;
  return ::mincore(reinterpret_cast<void*>(AAddress & ~(page - 1)), 1, &resident) == 0;
}

// A thread handle is the address of the thread's descriptor; the thread library reads it.
bool Plausible(TThreadHandle AThread) {
  if (AThread == 0 || AThread % alignof(void*) != 0 || !Mapped(AThread) || !Mapped(AThread + 1024)) {
    SetLastError(ESRCH);
    return false;
  }
  return true;
}

void CopyContext(void* AData, const TThreadContext& AContext) { *static_cast<TThreadContext*>(AData) = AContext; }

}  // namespace kx_thread_context

using namespace kx_thread_context;

bool RunOnThreadContext(TThreadHandle AThread, TThreadContextProc AProc, void* AData) {
  if (!Plausible(AThread)) return false;
  std::lock_guard<std::mutex> guard(gAskLock);
  if (!InstallHandler()) return false;
  while (::sem_trywait(&gRequest.Done) == 0) {
  }
  gRequest.Proc = AProc;
  gRequest.Data = AData;
  const int generation = gRequest.Generation.load() + 1;
  gRequest.Generation.store(generation);
  // Published after Proc and Data, so a handler that takes the request sees both.
  gRequest.State.store(rsRequested);
  sigval value{};
  value.sival_int = generation;
  const int rc = ::pthread_sigqueue(static_cast<pthread_t>(AThread), ContextSignal(), value);
  if (rc != 0) {
    gRequest.State.store(rsIdle);
    SetLastError(static_cast<std::uint32_t>(rc));
    return false;
  }
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ThreadContextTimeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(ThreadContextTimeoutMs % 1000) * 1000000;
  // A 2500 ms timeout asked for 0.7 s past a second would give 1200000000 ns here, carried over as
  // one second and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000) {
    ++deadline.tv_sec;
    deadline.tv_nsec -= 1000000000;
  }
  while (::sem_clockwait(&gRequest.Done, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno == EINTR) continue;
    int expected = rsRequested;
    // Failure here means the handler already has AData, which may live on the caller's stack, so
    // the asker must wait for it without a deadline rather than return.
    if (gRequest.State.compare_exchange_strong(expected, rsAbandoned)) {
      SetLastError(ETIMEDOUT);
      return false;
    }
    // The thread took the request just now; the procedure is short.
    while (::sem_wait(&gRequest.Done) != 0) {
    }
    break;
  }
  gRequest.State.store(rsIdle);
  return true;
}

bool GetThreadContext(TThreadHandle AThread, TThreadContext& AContext) {
  return RunOnThreadContext(AThread, &CopyContext, &AContext);
}

bool GetThreadStackTop(TThreadHandle AThread, std::uintptr_t& ATop) {
  if (!Plausible(AThread)) return false;
  pthread_attr_t attributes;
  int rc = ::pthread_getattr_np(static_cast<pthread_t>(AThread), &attributes);
  if (rc != 0) {
    SetLastError(static_cast<std::uint32_t>(rc));
    return false;
  }
  void* base = nullptr;
  std::size_t size = 0;
  rc = ::pthread_attr_getstack(&attributes, &base, &size);
  ::pthread_attr_destroy(&attributes);
  if (rc != 0) {
    SetLastError(static_cast<std::uint32_t>(rc));
    return false;
  }
  // pthread_attr_getstack gives the lowest address, so the top is that plus the size.
  ATop = reinterpret_cast<std::uintptr_t>(base) + size;
  return true;
}

}  // namespace kx
