// The framework timer: calls a callback every Interval milliseconds on a thread of its own,
// without a window or message loop, so that it works inside libraries and services. This base
// keeps the state, the locks and the thread's loop; TKxTimer (uTimer) supplies the thread.
//
// The timer counts as started before its thread runs (and not started again when the thread
// cannot be made), so that a callback that stops its own timer at once is not lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SyncObjs.h"

namespace kx {

inline constexpr StringView STimerAllPlatformsUnit = u"kx/krl/uTimerAllPlatforms";

class TKxTimerAllPlatforms {
 public:
  using TTimerProc = std::function<void(TKxTimerAllPlatforms* ATimer)>;

  explicit TKxTimerAllPlatforms(StringView AName);
  TKxTimerAllPlatforms(const TKxTimerAllPlatforms&) = delete;
  TKxTimerAllPlatforms& operator=(const TKxTimerAllPlatforms&) = delete;
  // Frees the locks only: the thread is stopped by the descendant that made it, while its own
  // WaitForThread can still be called.
  virtual ~TKxTimerAllPlatforms() = default;
  virtual String ClassName() const { return u"TKxTimerAllPlatforms"; }

  void StartTimer(TTimerProc ATimerProc);
  // From inside the callback (AFromOnTrimer) the stop is only requested; the owner's
  // destructor then waits for the thread.
  void StopTimer(bool AFromOnTrimer);
  // No more calls of the callback; waits for a running one.
  void Dispose();

  const String& Name() const { return fName; }
  bool Started() const { return fStarted; }
  bool Terminated() const { return fTerminated; }
  std::int32_t Interval() const;
  // Takes effect when the next cycle starts.
  void SetInterval(std::int32_t Value);
  std::uint32_t ThreadID() const { return fThreadID; }

 protected:
  virtual void StartThread() = 0;
  virtual void WaitForThread() = 0;
  // The body of the timer's thread.
  void Execute();

  String fName;
  std::atomic<bool> fTerminated{false};
  // Set with fTerminated: ends the thread's wait between two calls of the callback.
  TLightweightEvent fStopRequested;
  std::atomic<bool> fStarted{false};
  std::int32_t fInterval = 1000;
  std::uint32_t fThreadID = 0;
  TTimerProc fOnTimer;
  mutable std::recursive_mutex fTimerLock;
  std::recursive_mutex fDisposeLock;
};

}  // namespace kx
