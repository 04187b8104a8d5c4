#include "app/uTimerAllPlatforms.h"

#include "core/KxFinalizers.h"
#include "core/iKRLSystem.h"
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
      while (!fTerminated) {
        if (countdown < kSleepStep) {
          if (countdown != 0) KRLSystem::Sleep(countdown);
          break;
        }
        KRLSystem::Sleep(kSleepStep);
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
