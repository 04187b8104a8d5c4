// The framework timer over an operating-system thread of its own.
//
// The Linux build makes the thread running (it cannot start suspended), so only its creation
// can fail. A thread that does not end within WaitTimeout fails the TIMEOUT assertion; the
// destructor swallows it and then waits for the thread after all, since freeing the timer under
// a running thread would leave that thread reading freed memory.
#pragma once

#include <condition_variable>
#include <mutex>

#include "app/uTimerAllPlatforms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/Threads.h"

namespace kx {

inline constexpr StringView STimerUnit = u"kx/krl/uTimer";
inline constexpr StringView SThreadCreateError = u"Thread creation error: %s";
inline constexpr StringView STimerTimeout = u"Timer (%s): TIMEOUT";

KX_EXCEPTION_CLASS(EThread, Exception);

class TKxTimer : public TKxTimerAllPlatforms {
 public:
  explicit TKxTimer(StringView AName) : TKxTimerAllPlatforms(AName) {}
  ~TKxTimer() override;
  String ClassName() const override { return u"TKxTimer"; }

  std::int32_t WaitTimeout() const { return fWaitTimeout; }
  void SetWaitTimeout(std::int32_t Value) { fWaitTimeout = Value; }

 protected:
  void StartThread() override;
  void WaitForThread() override;

 private:
  static int ThreadFunc(void* ATimer);

  std::int32_t fWaitTimeout = 2500;
  TThreadHandle fHandle = 0;
  std::mutex fEndLock;
  std::condition_variable fEndSignal;
  bool fEnded = false;
};

}  // namespace kx
