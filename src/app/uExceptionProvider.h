// The switch of the debug library's exception tracking, and the stack text that exception objects
// report while it is on: the stack recorded for the calling thread's last raised exception.
#pragma once

#include "platform/rtl/StackTracking.h"

namespace kx {

class CFxExceptionProvider {
 public:
  CFxExceptionProvider() = delete;

  // Starts the tracking. True only for the start that installed it; a start while it runs is
  // counted and answers false, as does one that could not install it.
  static bool Hook();
  // Stops one start; false (and nothing done) when tracking is off.
  static bool Unhook();
  static bool IsHooked();
  // Normal priority; false (nothing added) for a nil method.
  static bool AddNotifier(TExceptNotifyMethod ANotifyMethod);
  // Every entry of the method; false for a nil method.
  static bool RemoveNotifier(TExceptNotifyMethod ANotifyMethod);
};

// Ignores AInfo: the calling thread's last recorded exception stack, one plain line per frame
// (no module names, no offsets), each ended by CR LF; empty when the thread has none.
String GetLastExceptionStackText(const void* AInfo);

}  // namespace kx
