// Exception tracking and stack lists of the framework's debug library: a hook on raising
// exceptions with a list of notifiers called for each raised object, a recorder that keeps the
// stack of each thread's last raised exception, stack lists with their text lines, and the
// run-time library's function that gives an exception object its stack-trace text.
//
// What the Linux build answers:
// - Raising is seen at the C++ throw: a program whose link wraps __cxa_throw (the application
//   layer asks for it, see src/app/CMakeLists.txt) routes every throw of its own code through the
//   hook. Throws inside other shared libraries (the C++ library's own std::__throw_… helpers),
//   rethrows and foreign exceptions are not seen. Without that wrapping the hook cannot be
//   installed: StartExceptionTracking answers false.
// - A stack is a list of return addresses from libgcc's unwinder; names come from dladdr, so only
//   symbols of a dynamic symbol table have names (others show as module and offset). There are no
//   line numbers. A frame line reads "[<address>] <module>!<symbol>+0x<offset>", module and offset
//   only when asked for; a frame without a symbol reads "[<address>] <module>+0x<offset into it>"
//   with module names and offsets, else "[<address>]".
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

// procedure(ExceptObj; ExceptAddr; OSException) of object. ExceptObj is null when the raised
// object is not a std::exception; ExceptAddr is the return address into the raising code.
struct TExceptNotifyMethod {
  using TCode = void (*)(void* AData, const std::exception* AExceptObj, const void* AExceptAddr, bool AOSException);

  TCode Code = nullptr;
  void* Data = nullptr;

  template <auto Method, typename C>
  static TExceptNotifyMethod Of(C* AObject) {
    return TExceptNotifyMethod{&Thunk<Method, C>, static_cast<void*>(AObject)};
  }
  explicit operator bool() const { return Code != nullptr; }
  friend bool operator==(const TExceptNotifyMethod&, const TExceptNotifyMethod&) = default;

 private:
  template <auto Method, typename C>
  static void Thunk(void* AData, const std::exception* AExceptObj, const void* AExceptAddr, bool AOSException) {
    (static_cast<C*>(AData)->*Method)(AExceptObj, AExceptAddr, AOSException);
  }
};

// Notifiers of the first chain run before the normal ones, each group in the order added.
enum TExceptNotifyPriority { npNormal, npFirstChain };

// Counted tracking. The first start installs the raise hook and the stack recorder (first
// chain) and answers whether both took; a later start only counts and answers true.
// AInstalled (when given) tells whether this start was the one that installed them.
bool StartExceptionTracking(bool* AInstalled = nullptr);
// One start less; the last one removes the recorder and the hook. False when tracking is off.
bool StopExceptionTracking();
bool ExceptionTrackingActive();
// Stops all tracking and forgets every notifier and the stack-text function, as the library's
// own shutdown does.
void ResetExceptionTracking();

// What brackets the hook's work on one raise: called with true before the notifiers run and with
// false after them, on the raising thread (the application layer measures the hook with it).
// Nil: nothing brackets it. An exception out of the bracket is swallowed.
using TRaiseHookBracket = void (*)(bool AEnter);
void SetRaiseHookBracket(TRaiseHookBracket ABracket);

// False (nothing added) for a nil method.
bool AddExceptNotifier(TExceptNotifyMethod ANotifyMethod, TExceptNotifyPriority APriority);
// Removes every entry of the method; false for a nil method.
bool RemoveExceptNotifier(TExceptNotifyMethod ANotifyMethod);

// The list of return addresses of one stack. A descendant captures another stack by overriding
// CaptureBackTrace; since a constructor cannot reach an override, lists are made by Create,
// which captures right after construction.
class TStackInfoList {
 public:
  // At most this many addresses are asked of a capture, the first of them skipped.
  static constexpr std::uint32_t MaxFrames = 128;

  // ARaw and ADelayedTrace are kept for callers; the Linux capture is always the unwinder's.
  // AIgnoreLevels > 0 drops that many frames from the top; AFirstCaller, when it is among the
  // captured frames, drops the frames above it.
  TStackInfoList(bool ARaw, std::int32_t AIgnoreLevels, const void* AFirstCaller, bool ADelayedTrace,
                 const void* ABaseOfStack, const void* ATopOfStack);
  TStackInfoList(const TStackInfoList&) = delete;
  TStackInfoList& operator=(const TStackInfoList&) = delete;
  virtual ~TStackInfoList() = default;

  template <typename T, typename... Args>
  static std::unique_ptr<T> Create(Args&&... AArgs) {
    std::unique_ptr<T> list(new T(std::forward<Args>(AArgs)...));
    list->TraceStack();
    return list;
  }

  // Stores at most ABackTrace.size() return addresses of the stack, the first FramesToSkip
  // frames of a FramesToCapture deep walk left out; the count stored. This one walks the
  // calling thread.
  virtual std::uint16_t CaptureBackTrace(std::uint32_t FramesToSkip, std::uint32_t FramesToCapture,
                                         std::span<void*> ABackTrace, std::uint32_t* ABackTraceHash);

  std::size_t Count() const { return fItems.size(); }
  const void* Items(std::size_t AIndex) const { return fItems.at(AIndex); }
  const void* BaseOfStack() const { return fBaseOfStack; }
  const void* TopOfStack() const { return fTopOfStack; }
  // One line per frame.
  void AddToStrings(TStrings& AStrings, bool AIncludeModuleName, bool AIncludeAddressOffset) const;

 protected:
  void TraceStack();

 private:
  std::int32_t fIgnoreLevels;
  const void* fFirstCaller;
  const void* fBaseOfStack;
  const void* fTopOfStack;
  std::vector<const void*> fItems;
};

// The text line of one frame address (see the header comment).
String StackFrameText(const void* AAddress, bool AIncludeModuleName, bool AIncludeAddressOffset);

// The stack the recorder kept for the calling thread's last raised exception; nil when none.
const TStackInfoList* ThreadExceptionStack();
// Forgets the calling thread's record: the per-thread finalizer of the library.
void ClearThreadExceptionStack();

// The run-time library's stack-text function: what ExceptionStackTrace answers for any
// exception object while it is set; AInfo is the exception object.
using TExceptionStackTextProc = String (*)(const void* AInfo);
void SetExceptionStackTextProc(TExceptionStackTextProc AProc);
// The stack-trace text of an exception object; empty while no stack-text function is set.
String ExceptionStackTrace(const std::exception& E);

namespace kx_stack_tracking {
// Called by the wrapped throw with the object about to be thrown.
void NotifyRaise(void* AObject, const std::type_info* AType, const void* AExceptAddr);
}  // namespace kx_stack_tracking

}  // namespace kx
