/*
 * Passes raised exceptions to a list of notifiers and, while tracking is on, keeps the stack of
 * each thread's latest recorded throw. NotifyRaise is the entry for a throw; it does nothing until
 * StartExceptionTracking has proved with a test throw that it is reached, added the recorder and
 * set HookInstalled. Starts are counted, and the stop that matches the first one closes the gate
 * again. Start and stop take TrackingLock first and NotifierLock second. The rest captures return
 * addresses and turns them into text.
 */
#include "platform/rtl/StackTracking.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <typeinfo>

#include "platform/rtl/ThreadLocal.h"

namespace kx {

namespace kx_stack_tracking {

struct TNotifier {
  TExceptNotifyMethod Method;
  TExceptNotifyPriority Priority;
};

struct TState {
  // Guards the notifier list: shared while notifiers run, exclusive while it changes.
  std::shared_mutex NotifierLock;
  std::vector<TNotifier> Notifiers;
  std::mutex TrackingLock;
  // Guarded by TrackingLock; the recorder is added when this goes from 0 to 1 and removed when it
  // returns to 0.
  std::int32_t Starts = 0;
  // Lets NotifyRaise turn a throw away without taking a lock while tracking is off.
  std::atomic<bool> HookInstalled{false};
  std::atomic<TExceptionStackTextProc> StackTextProc{nullptr};
};

// Never destroyed: throws during the process's exit still pass the raise hook.
TState& State() {
  static TNoDestructor<TState> state;
  return *state;
}

// True while this thread's notifiers run or while it changes the notifier list: a throw then is
// not notified, so that a notifier's own exceptions never re-enter it and a thread never waits
// for a lock it holds.
thread_local bool tQuiet = false;
// The probe that tells whether throws of this program reach the hook at all.
thread_local bool tProbing = false;
thread_local bool tProbeSeen = false;
thread_local TThreadLocal<std::unique_ptr<TStackInfoList>> tExceptionStack;

// Saved is initialised before the constructor body sets the flag, so an inner scope restores true
// and only the outermost one restores false.
struct TQuiet {
  bool Saved = tQuiet;
  TQuiet() { tQuiet = true; }
  ~TQuiet() { tQuiet = Saved; }
};

struct TProbe {};

// When the hook works, the throw enters NotifyRaise, which sets tProbeSeen and returns before it
// touches the shared state, so this can run while TrackingLock is held.
bool ThrowsReachTheHook() {
  tProbing = true;
  tProbeSeen = false;
  try {
    throw TProbe{};
  } catch (const TProbe&) {
  }
  tProbing = false;
  return tProbeSeen;
}

void RecordStack(void*, const std::exception*, const void* AExceptAddr, bool) {
  // Replacing the list frees the thread's previous one, and with it any pointer
  // ThreadExceptionStack gave out earlier.
  tExceptionStack.Get() = TStackInfoList::Create<TStackInfoList>(false, 0, AExceptAddr, false, nullptr, nullptr);
}

const TExceptNotifyMethod Recorder{&RecordStack, nullptr};

// The thrown object seen as a std::exception, as a handler for std::exception would catch it.
const std::exception* AsStdException(void* AObject, const std::type_info* AType) {
  void* object = AObject;
  // On a match the runtime moves object to the std::exception base, which need not lie at the
  // start of the thrown object; the cast relies on that. A thrown int does not match and gives
  // null.
  if (AType != nullptr && typeid(std::exception).__do_catch(AType, &object, 1))
    return static_cast<const std::exception*>(object);
  return nullptr;
}

std::atomic<TRaiseHookBracket> gRaiseHookBracket{nullptr};

void NotifyRaise(void* AObject, const std::type_info* AType, const void* AExceptAddr) {
  if (tProbing) {
    tProbeSeen = true;
    return;
  }
  TState& state = State();
  // The acquire pairs with the release in StartExceptionTracking, so a thread that sees true also
  // sees the set-up done before it.
  if (!state.HookInstalled.load(std::memory_order_acquire) || tQuiet) return;
  TQuiet quiet;
  const std::exception* exceptObj = AsStdException(AObject, AType);
  const TRaiseHookBracket bracket = gRaiseHookBracket.load(std::memory_order_acquire);
  // Exceptions from the bracket stop here: the closing call is made from a destructor, where an
  // escaping one would end the process.
  const auto bracketing = [bracket](bool AEnter) {
    if (bracket == nullptr) return;
    try {
      bracket(AEnter);
    } catch (...) {
    }
  };
  bracketing(true);
  // Declared before the list lock, so on exit the lock is released first, then the bracket gets
  // false, and quiet ends last; throws inside the bracket are thus not notified either.
  struct TExit {
    decltype(bracketing)& Bracket;
    ~TExit() { Bracket(false); }
  } bracketEnd{bracketing};
  std::shared_lock<std::shared_mutex> guard(state.NotifierLock);
  // The list keeps the first chain ahead of the normal notifiers.
  for (const TNotifier& notifier : state.Notifiers) {
    try {
      notifier.Method.Code(notifier.Method.Data, exceptObj, AExceptAddr, false);
    } catch (...) {
      // A notifier never changes which exception is raised.
    }
  }
}

}  // namespace kx_stack_tracking

using namespace kx_stack_tracking;

void SetRaiseHookBracket(TRaiseHookBracket ABracket) { gRaiseHookBracket.store(ABracket, std::memory_order_release); }

bool AddExceptNotifier(TExceptNotifyMethod ANotifyMethod, TExceptNotifyPriority APriority) {
  if (!ANotifyMethod) return false;
  TQuiet quiet;
  TState& state = State();
  std::unique_lock<std::shared_mutex> guard(state.NotifierLock);
  auto& list = state.Notifiers;
  auto at = list.end();
  // First-chain notifiers go behind those of their own kind: F3 added to F1, F2, N1 gives F1, F2,
  // F3, N1. A normal one goes to the end.
  if (APriority == npFirstChain)
    at = std::find_if(list.begin(), list.end(), [](const TNotifier& n) { return n.Priority != npFirstChain; });
  list.insert(at, TNotifier{ANotifyMethod, APriority});
  return true;
}

bool RemoveExceptNotifier(TExceptNotifyMethod ANotifyMethod) {
  if (!ANotifyMethod) return false;
  TQuiet quiet;
  TState& state = State();
  std::unique_lock<std::shared_mutex> guard(state.NotifierLock);
  // Adding does not check for duplicates, so this removes every equal entry; the answer is true
  // even when none was found.
  std::erase_if(state.Notifiers, [&](const TNotifier& n) { return n.Method == ANotifyMethod; });
  return true;
}

bool StartExceptionTracking(bool* AInstalled) {
  TState& state = State();
  std::lock_guard<std::mutex> guard(state.TrackingLock);
  if (AInstalled != nullptr) *AInstalled = state.Starts == 0;
  if (state.Starts > 0) {
    ++state.Starts;
    return true;
  }
  // Only the first start probes. On failure the count stays 0, and AInstalled, already set to true
  // above, is put back to false.
  if (!ThrowsReachTheHook()) {
    if (AInstalled != nullptr) *AInstalled = false;
    return false;
  }
  // The recorder is in the list before the gate opens, so the first throw let through is already
  // recorded.
  AddExceptNotifier(Recorder, npFirstChain);
  state.HookInstalled.store(true, std::memory_order_release);
  state.Starts = 1;
  return true;
}

bool StopExceptionTracking() {
  TState& state = State();
  std::lock_guard<std::mutex> guard(state.TrackingLock);
  if (state.Starts == 0) return false;
  if (--state.Starts == 0) {
    // Closing the gate turns new throws away; the removal then waits for running notifiers,
    // because it needs the lock exclusively.
    state.HookInstalled.store(false, std::memory_order_release);
    RemoveExceptNotifier(Recorder);
  }
  return true;
}

bool ExceptionTrackingActive() {
  TState& state = State();
  std::lock_guard<std::mutex> guard(state.TrackingLock);
  return state.Starts > 0;
}

// Drops all starts at once, with every notifier and the stack-text function; the raise-hook
// bracket and the stacks already recorded stay. The two locks are taken one after the other, not
// nested.
void ResetExceptionTracking() {
  TState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.TrackingLock);
    state.Starts = 0;
    state.HookInstalled.store(false, std::memory_order_release);
  }
  {
    TQuiet quiet;
    std::unique_lock<std::shared_mutex> guard(state.NotifierLock);
    state.Notifiers.clear();
  }
  state.StackTextProc = nullptr;
}

// --- Stack lists ----------------------------------------------------------------------------

TStackInfoList::TStackInfoList(bool, std::int32_t AIgnoreLevels, const void* AFirstCaller, bool,
                               const void* ABaseOfStack, const void* ATopOfStack)
    : fIgnoreLevels(AIgnoreLevels), fFirstCaller(AFirstCaller), fBaseOfStack(ABaseOfStack), fTopOfStack(ATopOfStack) {}

// FramesToCapture includes the skipped frames: skipping 2 of 10 stores at most 8, taken from
// positions 3 to 10 because position 0 is this function. The hash parameter is not written.
std::uint16_t TStackInfoList::CaptureBackTrace(std::uint32_t FramesToSkip, std::uint32_t FramesToCapture,
                                               std::span<void*> ABackTrace, std::uint32_t*) {
  if (FramesToCapture == 0 || FramesToSkip >= FramesToCapture) return 0;
  const std::size_t wanted = std::min<std::size_t>(FramesToCapture - FramesToSkip, ABackTrace.size());
  // One more for this function's own frame, which is never stored.
  std::vector<void*> frames(FramesToCapture + 1);
  const int depth = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  std::size_t count = 0;
  for (std::size_t i = FramesToSkip + 1; i < static_cast<std::size_t>(depth) && count < wanted; ++i)
    ABackTrace[count++] = frames[i];
  return static_cast<std::uint16_t>(count);
}

void TStackInfoList::TraceStack() {
  std::array<void*, MaxFrames> addresses{};
  std::uint32_t hash = 0;
  // Skipping 1 leaves out the frame of TraceStack itself.
  const std::size_t count = std::min<std::size_t>(CaptureBackTrace(1, MaxFrames, addresses, &hash), MaxFrames);
  // A negative level count acts as 0, and one beyond the depth gives an empty list.
  std::size_t first = fIgnoreLevels > 0 ? std::min<std::size_t>(count, static_cast<std::size_t>(fIgnoreLevels)) : 0;
  if (fFirstCaller != nullptr) {
    // The search starts after the ignored levels: with 10 frames, 2 ignored and the caller at
    // position 5, frames 5 to 9 are kept. If it is not found, the ignored levels alone decide.
    const auto found = std::find(addresses.begin() + first, addresses.begin() + count, fFirstCaller);
    if (found != addresses.begin() + count) first = static_cast<std::size_t>(found - addresses.begin());
  }
  fItems.assign(addresses.begin() + first, addresses.begin() + count);
}

void TStackInfoList::AddToStrings(TStrings& AStrings, bool AIncludeModuleName, bool AIncludeAddressOffset) const {
  for (const void* address : fItems) AStrings.Add(StackFrameText(address, AIncludeModuleName, AIncludeAddressOffset));
}

namespace {
String Demangled(const char* AName) {
  int status = 0;
  // The runtime allocates the result with malloc, hence the free below, which accepts null. A name
  // that cannot be demangled, such as "main", is used as it stands.
  char* plain = abi::__cxa_demangle(AName, nullptr, nullptr, &status);
  const String name = Utf8ToString(status == 0 && plain != nullptr ? plain : AName);
  std::free(plain);
  return name;
}

String ModuleName(const char* APath) {
  const std::string_view path(APath != nullptr ? APath : "");
  const std::size_t slash = path.rfind('/');
  return Utf8ToString(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

String Offset(std::uintptr_t AOffset) { return u"+0x" + IntToHex(AOffset, 1); }
}  // namespace

// With both options, address 0x401234 in a function Run() that starts at 0x401220 in module app
// gives "[0000000000401234] app!Run()+0x14".
String StackFrameText(const void* AAddress, bool AIncludeModuleName, bool AIncludeAddressOffset) {
  const auto address = reinterpret_cast<std::uintptr_t>(AAddress);
  String text = u"[" + IntToHex(address, 16) + u"]";
  // Every frame is a return address: the call before it may be the last instruction of its
  // function (a call that never returns), so the name is looked up one byte earlier.
  Dl_info info{};
  if (address == 0 || ::dladdr(reinterpret_cast<const void*>(address - 1), &info) == 0) return text;
  const String module = ModuleName(info.dli_fname);
  if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
    text += u" ";
    if (AIncludeModuleName) text += module + u"!";
    text += Demangled(info.dli_sname);
    // Measured from the return address itself, not from the earlier byte used for the lookup.
    if (AIncludeAddressOffset) text += Offset(address - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
  } else if (AIncludeModuleName) {
    text += u" " + module;
    // Without a symbol the offset counts from the module's load address.
    if (AIncludeAddressOffset) text += Offset(address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
  }
  return text;
}

// --- The per-thread record and the stack-text function --------------------------------------

const TStackInfoList* ThreadExceptionStack() {
  const std::unique_ptr<TStackInfoList>* stack = tExceptionStack.Find();
  // The list still belongs to the thread's record: use it before this thread records another throw
  // or clears it.
  return stack != nullptr ? stack->get() : nullptr;
}

void ClearThreadExceptionStack() { tExceptionStack.Reset(); }

void SetExceptionStackTextProc(TExceptionStackTextProc AProc) { State().StackTextProc = AProc; }

String ExceptionStackTrace(const std::exception& E) {
  // Loaded once, so the null test and the call use the same function even if another thread
  // replaces it.
  const TExceptionStackTextProc proc = State().StackTextProc;
  return proc != nullptr ? proc(&E) : String();
}

}  // namespace kx
