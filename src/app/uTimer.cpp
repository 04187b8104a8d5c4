/*
 * Runs the base class's loop on an operating-system thread, which reports its end through a flag
 * and a condition variable so that a stop can limit its wait.
 */
#include "app/uTimer.h"

#include <chrono>

#include "core/iKRLSystem.h"
#include "platform/rtl/Format.h"

namespace kx {

TKxTimer::~TKxTimer() {
  if (Started()) {
    try {
      StopTimer(false);
    } catch (...) {
    }
  }
  // The handle is still set here only when the stop above threw before clearing it.
  if (fHandle != 0) {
    fTerminated = true;
    fStopRequested.SetEvent();
    kx::WaitForThread(fHandle);
    fHandle = 0;
  }
}

int TKxTimer::ThreadFunc(void* ATimer) {
  auto* timer = static_cast<TKxTimer*>(ATimer);
  timer->Execute();
  {
    std::lock_guard<std::mutex> guard(timer->fEndLock);
    timer->fEnded = true;
  }
  timer->fEndSignal.notify_all();
  return 0;
}

void TKxTimer::StartThread() {
  {
    // Cleared before the thread exists: later, it could wipe out the end reported by a quick
    // thread.
    std::lock_guard<std::mutex> guard(fEndLock);
    fEnded = false;
  }
  fHandle = BeginThread(0, &TKxTimer::ThreadFunc, this, fThreadID);
  if (fHandle == 0)
    throw EThread(SThreadCreateError, {KRLSystem::SysErrorMessage(static_cast<int>(KRLSystem::GetLastError()))});
}

void TKxTimer::WaitForThread() {
  if (fHandle == 0) return;
  bool ended;
  {
    std::unique_lock<std::mutex> lock(fEndLock);
    // A negative timeout counts as 0 and only checks whether the thread has already ended.
    ended = fEndSignal.wait_for(lock, std::chrono::milliseconds(fWaitTimeout < 0 ? 0 : fWaitTimeout),
                                [this] { return fEnded; });
  }
  if (!ended) AssertionFailure(Format(STimerTimeout, {fName}), STimerUnit, __LINE__);
  kx::WaitForThread(fHandle);
  fHandle = 0;
}

}  // namespace kx
