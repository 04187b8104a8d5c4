// The framework's additions to the debug library: the stack list of another thread, the text of
// another thread's call stack that KRLSystem.GetCallstack answers, and the per-thread finalizer
// that clears the record of an ending thread's last exception stack.
//
// What the Linux build answers: the thread's context and the top of its stack come from
// platform/win/ThreadContext.h (a signal round trip; the stack top from the thread's attributes).
#pragma once

#include <memory>

#include "platform/rtl/StackTracking.h"
#include "platform/win/Threads.h"

namespace kx {

inline constexpr StringView SNoCallstackReturned = u"no callstack returned";
inline constexpr StringView SCallstackException = u"Exception when try to get callstack %0:s: %1:s";

class TKxJclStackInfoList : public TStackInfoList {
 public:
  TKxJclStackInfoList(bool ARaw, std::int32_t AIgnoreLevels, const void* AFirstCaller, bool ADelayedTrace,
                      const void* ABaseOfStack, const void* ATopOfStack, TThreadHandle AThreadHandle);

  // The stack list of a thread; nil when its context cannot be read. Raises the last operating-
  // system error when the top of its stack cannot be read, EKxStackWalkException when the
  // unwinder cannot be bound.
  static std::unique_ptr<TKxJclStackInfoList> NewStack(TThreadHandle AThreadHandle);

  std::uint16_t CaptureBackTrace(std::uint32_t FramesToSkip, std::uint32_t FramesToCapture,
                                 std::span<void*> ABackTrace, std::uint32_t* ABackTraceHash) override;
  TThreadHandle ThreadHandle() const { return fThreadHandle; }

 private:
  TThreadHandle fThreadHandle;
};

// One line per frame with module names and address offsets, each ended by CR LF; "no callstack
// returned" when the thread cannot be read, or the exception line when a framework exception
// stopped the walk. Other raised objects pass on.
String GetThreadCallStackText(TThreadHandle AThreadHandle);

void InitializeKxJclDebug();
void FinalizeKxJclDebug();

}  // namespace kx
