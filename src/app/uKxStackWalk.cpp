#include "app/uKxStackWalk.h"

#include <unwind.h>

#include <algorithm>
#include <mutex>

#include "platform/win/Library.h"
#include "platform/win/ThreadContext.h"

namespace kx {

namespace kx_stack_walk {

using TBacktrace = _Unwind_Reason_Code (*)(_Unwind_Trace_Fn, void*);
using TGetIP = _Unwind_Ptr (*)(_Unwind_Context*);

// Set on first use and kept; two threads binding at once store the same addresses.
std::atomic<void*> gBacktrace{nullptr};
std::atomic<void*> gGetIP{nullptr};

std::mutex gLibraryLock;
String& LibraryName() {
  static String name(SStackWalkLibrary);
  return name;
}

String CurrentLibrary() {
  std::lock_guard<std::mutex> guard(gLibraryLock);
  return LibraryName();
}

// What the walk, running on the interrupted thread, reads and fills.
struct TWalk {
  TBacktrace Backtrace;
  TGetIP GetIP;
  std::span<void*> Frames;
  std::size_t Limit;
  std::size_t Count = 0;
  std::uintptr_t Interrupted = 0;
  bool Started = false;
};

_Unwind_Reason_Code Step(_Unwind_Context* AContext, void* AWalk) {
  auto& walk = *static_cast<TWalk*>(AWalk);
  const auto ip = static_cast<std::uintptr_t>(walk.GetIP(AContext));
  if (!walk.Started) {
    // The frames of the signal handler come first; the thread's own stack starts at the
    // interrupted instruction, whose frame gives the first return address.
    walk.Started = ip == walk.Interrupted;
    return _URC_NO_REASON;
  }
  // The outermost frame answers no return address.
  if (walk.Count >= walk.Limit || ip == 0) return _URC_END_OF_STACK;
  walk.Frames[walk.Count++] = reinterpret_cast<void*>(ip);
  return _URC_NO_REASON;
}

void WalkHere(void* AWalk, const TThreadContext& AContext) {
  auto& walk = *static_cast<TWalk*>(AWalk);
  walk.Interrupted = AContext.Rip;
  walk.Backtrace(&Step, AWalk);
}

}  // namespace kx_stack_walk

using namespace kx_stack_walk;

void BindStackWalkProcedure(std::atomic<void*>& AProcedure, StringView ALibraryName, StringView AProcedureName) {
  if (AProcedure.load() != nullptr) return;
  const HMODULE library = LoadLibrary(ALibraryName);
  if (library == 0) throw EKxStackWalkException(SStackWalkCannotLoadLibrary, {ALibraryName});
  void* procedure = GetProcAddress(library, AProcedureName);
  if (procedure == nullptr)
    throw EKxStackWalkException(SStackWalkCannotLocateProcedure, {AProcedureName, ALibraryName});
  AProcedure.store(procedure);
}

void SetStackWalkLibrary(StringView ALibraryName) {
  std::lock_guard<std::mutex> guard(gLibraryLock);
  LibraryName() = String(ALibraryName);
  gBacktrace = nullptr;
  gGetIP = nullptr;
}

std::uint16_t CaptureThreadBackTrace(TThreadHandle AThreadHandle, std::uint32_t FramesToSkip,
                                     std::uint32_t FramesToCapture, std::span<void*> ABackTrace, std::uint32_t*) {
  // The walk's length is FramesToCapture - FramesToSkip; an array shorter than that (or a
  // FramesToCapture of 0, which the unsigned test lets through) would be written past its end.
  if (FramesToCapture == 0 || FramesToSkip > FramesToCapture - 1) return 0;
  const String library = CurrentLibrary();
  BindStackWalkProcedure(gBacktrace, library, SStackWalkBacktrace);
  BindStackWalkProcedure(gGetIP, library, SStackWalkGetIP);
  TWalk walk{reinterpret_cast<TBacktrace>(gBacktrace.load()), reinterpret_cast<TGetIP>(gGetIP.load()), ABackTrace,
             std::min<std::size_t>(FramesToCapture - FramesToSkip, ABackTrace.size())};
  if (!RunOnThreadContext(AThreadHandle, &WalkHere, &walk)) return 0;
  return static_cast<std::uint16_t>(walk.Count);
}

}  // namespace kx
