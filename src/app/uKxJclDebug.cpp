/*
 * Turns another thread's call stack into text. GetThreadCallStackText has NewStack build a stack
 * list from the thread's context, and the list keeps the thread's handle for its CaptureBackTrace
 * override. InitializeKxJclDebug hands that function to KRLSystem, and FinalizeKxJclDebug
 * withdraws it.
 */
#include "app/uKxJclDebug.h"

#include "app/uKxStackWalk.h"
#include "core/KxFinalizers.h"
#include "core/iKRLSystem.h"
#include "platform/rtl/StringList.h"
#include "platform/win/OSError.h"
#include "platform/win/ThreadContext.h"

namespace kx {

TKxJclStackInfoList::TKxJclStackInfoList(bool ARaw, std::int32_t AIgnoreLevels, const void* AFirstCaller,
                                         bool ADelayedTrace, const void* ABaseOfStack, const void* ATopOfStack,
                                         TThreadHandle AThreadHandle)
    : TStackInfoList(ARaw, AIgnoreLevels, AFirstCaller, ADelayedTrace, ABaseOfStack, ATopOfStack),
      fThreadHandle(AThreadHandle) {}

std::unique_ptr<TKxJclStackInfoList> TKxJclStackInfoList::NewStack(TThreadHandle AThreadHandle) {
  TThreadContext context;
  if (!GetThreadContext(AThreadHandle, context)) return nullptr;
  std::uintptr_t top = 0;
  if (!GetThreadStackTop(AThreadHandle, top)) RaiseLastOSError();
  // The interrupted instruction serves as the first caller and the frame pointer as the base of
  // the stack.
  return TStackInfoList::Create<TKxJclStackInfoList>(
      false, -1, reinterpret_cast<const void*>(context.Rip), false, reinterpret_cast<const void*>(context.Rbp),
      reinterpret_cast<const void*>(top), AThreadHandle);
}

// Walks the thread of the stored handle instead of the calling one, so the handle must still be
// valid here.
std::uint16_t TKxJclStackInfoList::CaptureBackTrace(std::uint32_t FramesToSkip, std::uint32_t FramesToCapture,
                                                    std::span<void*> ABackTrace, std::uint32_t* ABackTraceHash) {
  return CaptureThreadBackTrace(fThreadHandle, FramesToSkip, FramesToCapture, ABackTrace, ABackTraceHash);
}

String GetThreadCallStackText(TThreadHandle AThreadHandle) {
  TStringList lines;
  try {
    if (const auto stack = TKxJclStackInfoList::NewStack(AThreadHandle))
      stack->AddToStrings(lines, true, true);
    else
      lines.Add(SNoCallstackReturned);
  } catch (const Exception& E) {
    // The list is declared outside the try block, so lines added before the exception stay, and
    // this one follows them.
    lines.Add(Format(SCallstackException, {E.ClassName(), E.Message()}));
  }
  return lines.GetTextStr();
}

void InitializeKxJclDebug() {
  RegisterFinalizeProc(&ClearThreadExceptionStack);
  KRLSystem::SetRetrieveCallstack(&GetThreadCallStackText);
}

void FinalizeKxJclDebug() {
  // Must name the same function that InitializeKxJclDebug registered.
  UnregisterFinalizeProc(&ClearThreadExceptionStack);
  KRLSystem::SetRetrieveCallstack(nullptr);
  // The library's own shutdown: no hook, no notifier and no stack-text function outlive it.
  ResetExceptionTracking();
}

}  // namespace kx
