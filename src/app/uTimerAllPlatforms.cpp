#include "app/uTimerAllPlatforms.h"

#include "core/KxFinalizers.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {
constexpr std::uint32_t kSleepStep = 500;
}

TKxTimerAllPlatforms::TKxTimerAllPlatforms(StringView AName) : fName(AName) {}

void TKxTimerAllPlatforms::StartTimer(TTimerProc ATimerProc) {
  Assert(static_cast<bool>(ATimerProc), STimerAllPlatformsUnit, __LINE__);
  Assert(!fStarted, STimerAllPlatformsUnit, __LINE__);
  {
    std::lock_guard<std::recursive_mutex> guard(fDisposeLock);
    fOnTimer = std::move(ATimerProc);
  }
  fTerminated = false;
  fStopRequested.ResetEvent();
  // Started before the thread runs: a callback that stops its timer at once must find it started.
  fStarted = true;
  try {
    StartThread();
  } catch (...) {
    fStarted = false;
    throw;
  }
}

void TKxTimerAllPlatforms::StopTimer(bool AFromOnTrimer) {
  if (!fStarted) return;
  fTerminated = true;
  fStopRequested.SetEvent();
  if (!AFromOnTrimer) {
    WaitForThread();
    fStarted = false;
  }
}

void TKxTimerAllPlatforms::Dispose() {
  std::lock_guard<std::recursive_mutex> guard(fDisposeLock);
  fOnTimer = nullptr;
}

std::int32_t TKxTimerAllPlatforms::Interval() const {
  std::lock_guard<std::recursive_mutex> guard(fTimerLock);
  return fInterval;
}

void TKxTimerAllPlatforms::SetInterval(std::int32_t Value) {
  std::lock_guard<std::recursive_mutex> guard(fTimerLock);
  if (fInterval != Value) fInterval = Value;
}

void TKxTimerAllPlatforms::Execute() {
  try {
    while (!fTerminated) {
      std::uint32_t countdown;
      {
        std::lock_guard<std::recursive_mutex> guard(fTimerLock);
        countdown = static_cast<std::uint32_t>(fInterval);
      }
      // A stop request ends the waits at once, so a stop waits for the running callback at most: an
      // owner would otherwise wait out the rest of a step (half a second) at every stop, and with it
      // every end of the framework and every exit of a process that used a timer.
      while (!fTerminated) {
        if (countdown < kSleepStep) {
          if (countdown != 0) fStopRequested.WaitFor(countdown);
          break;
        }
        fStopRequested.WaitFor(kSleepStep);
        countdown -= kSleepStep;
      }
      if (fTerminated) break;
      std::lock_guard<std::recursive_mutex> guard(fDisposeLock);
      if (fOnTimer) {
        try {
          fOnTimer(this);
        } catch (...) {
        }
      }
    }
  } catch (...) {
  }
  CallFinalizeProcs();
}

}  // namespace kx
