// The libraries the module carries, started in the order of building.
//
// Choices:
// - The window kernel and the drawing layer start as one entry of the list ("UILibrary") before
//   the controls, and choose the display then: an X server when one answers, else the offscreen
//   one (see TApplication::Initialize), so the module loads on a host without a display.
// - The window kernel's entry registers the drawing layer's release of the calling thread's fonts
//   as a per-thread finalizer (a thread's font map is Pango's per-thread state).
// - The profiler's two libraries are two entries: the profiler with its project extension, then
//   its windows.
// - The end at the process's exit runs from the carrier's ELF destructor, not from an exit handler
//   (the host's handlers registered before it would run after the end, and one registered before
//   the first call could never be answered), nor from a thread-local of the thread that started the
//   list (which may be any host thread, and end long before the process). The exit runs the
//   objects' destructors after every exit handler, the program's before the carrier's when the
//   carrier is a library: a host's exit handler, a global's destructor and a program's destructor
//   function all run while the libraries are as they were. The module is linked nodelete, so no
//   unload runs it before the exit.
// - The exit's start is an exit handler: registered at the first library's start and again after
//   every static destructor the carrier registers while one is started, so that it runs before
//   the handlers that the libraries below register on their first use (harfbuzz frees its tables
//   in one). From then on the calls of every other thread are refused, and those in flight are
//   brought back and waited for: no other thread is inside a library while the exit handlers
//   take the libraries below apart. The exiting thread's calls go on being answered, until the
//   end.
// - The carrier's own statics are destroyed by that destructor too, after the end: every static
//   destructor the link registers (__cxa_atexit, wrapped) is kept in a list of the carrier's own
//   instead of the run time's, whose exit handlers would destroy them while a host's handler still
//   calls. A record that cannot be had leaves the destructor to the run time, as before.
// - Its state is atomics and plain pointers, made before any constructor runs and never destroyed:
//   the wrapped __cxa_atexit reads it from the first static constructor on.
// - A thread's thread-local objects are destroyed newest first, but the per-thread finalizers,
//   which a thread's end runs, reach objects made after the hook that runs them was made (an
//   optimised build then deleted the thread's wait-window manager twice at the exit). The thread
//   end is one of the run time's thread ends registered as first (platform/rtl/ThreadLocal.h), and
//   the wrapped __cxa_thread_atexit hands every destructor to the same ends, so that the thread
//   end runs before all of them. A call made after the thread's end ran (from a host's key
//   destructor, another thread-local's destructor or an exit handler) registers it again.
// - The calls in flight are one atomic counter, with the mark that the exit's end has begun in
//   its top bit: a call's entry and its leaving are one atomic addition each, and a call that
//   comes after the mark sees it in the same addition. Only a call that leaves after the mark
//   wakes the waiting end (a plain C mutex and condition, never destroyed).
// - A call of a thread other than the exiting one that leaves after the exit's start does not
//   return to its caller: it waits for the process to end. A host thread given back control would
//   go on as if nothing ended: return from main and run a second exit beside the first (whose
//   status would then be the process's, if the two did not crash each other), or use what the
//   exit handlers have destroyed.
// - The exiting thread's own calls (exit() from within a call) are counted in a thread-local
//   counter, which the end reads on that thread: the end does not wait for them (they never come
//   back), and it leaves the libraries as they are, for those calls may hold the locks the
//   libraries' ends would take.
// - When the libraries are left as they are, the statics of the carrier are too: the calls still
//   running use them.
#include "module/ModuleLibraries.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <array>
#include <atomic>
#include <exception>
#include <thread>
#include <new>
#include <utility>
#include <vector>

#include "app/KxAppStartup.h"
#include "backend/KxBackendStartup.h"
#include "bizgrids/KxBizGridsStartup.h"
#include "bo/KxBoStartup.h"
#include "controls/KxControlsStartup.h"
#include "core/KxCoreStartup.h"
#include "core/KxFinalizers.h"
#include "data/KxDataStartup.h"
#include "dialogs/KxDialogsStartup.h"
#include "grids/KxGridsStartup.h"
#include "hbd/KxHbdStartup.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"
#include "platform/gfx/GfxStartup.h"
#include "platform/rtl/ThreadLocal.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiStartup.h"
#include "profiler/KxProfilerStartup.h"
#include "profilerw/fProfilingHandler.h"
#include "script/KxScriptStartup.h"

// The exit handlers are the program's or the module's own: __dso_handle is the one this link makes.
extern "C" {
extern void* __dso_handle;
int __real___cxa_atexit(void (*AProc)(void*), void* AArgument, void* ADso);
int __wrap___cxa_atexit(void (*AProc)(void*), void* AArgument, void* ADso);
int __real___cxa_thread_atexit(void (*AProc)(void*), void* AObject, void* ADso);
int __wrap___cxa_thread_atexit(void (*AProc)(void*), void* AObject, void* ADso);
}

namespace kx {

namespace {

void InitializeHbdLibrary() {
  InitializeKxHbd();
  InitializeOrvano();
}

void FinalizeHbdLibrary() {
  FinalizeOrvano();
  FinalizeKxHbd();
}

// The window kernel over the drawing layer, with the display it shows windows on.
// Every thread that drew lets go of its fonts when it runs the per-thread finalizers: a host
// thread's end, and the process's main thread's at the exit, which is no thread end for Pango.
void InitializeUILibraries() {
  InitializeGraphics();
  RegisterFinalizeProc(&ReleaseThreadFonts);
  InitializeUILibrary();
  Application()->Initialize();
}

void FinalizeUILibraries() {
  FinalizeUILibrary();
  UnregisterFinalizeProc(&ReleaseThreadFonts);
  FinalizeGraphics();
}

// The libraries' own starts and ends; the list hands out entries that keep which are started.
constexpr TModuleLibrary Procs[] = {
    {u"KxCore", InitializeKxCore, FinalizeKxCore},
    {u"KxPersist", InitializeKxPersist, FinalizeKxPersist},
    {u"KxApp", InitializeKxApp, FinalizeKxApp},
    {u"KxHbd", InitializeHbdLibrary, FinalizeHbdLibrary},
    {u"KxBackend", InitializeKxBackend, FinalizeKxBackend},
    {u"KxBo", InitializeKxBo, FinalizeKxBo},
    {u"KxData", InitializeKxData, FinalizeKxData},
    {u"KxScript", InitializeKxScript, FinalizeKxScript},
    {u"UILibrary", InitializeUILibraries, FinalizeUILibraries},
    {u"KxControls", InitializeKxControls, FinalizeKxControls},
    {u"KxDialogs", InitializeKxDialogs, FinalizeKxDialogs},
    {u"KxGrids", InitializeKxGrids, FinalizeKxGrids},
    {u"KxBizGrids", InitializeKxBizGrids, FinalizeKxBizGrids},
    {u"KxProfiler", InitializeKxProfiler, FinalizeKxProfiler},
    {u"KxProfilerWindows", InitializeKxProfilerWindows, FinalizeKxProfilerWindows},
};
constexpr std::size_t LibraryCount = std::size(Procs);

std::atomic<bool> gStarted[LibraryCount] = {};
std::atomic<std::size_t> gStartedCount{0};
// While a library is started, every static destructor registered is followed by the exit's start.
std::atomic<bool> gArmed{false};
std::atomic<bool> gExitStartRun{false};
std::atomic<bool> gExitEndRun{false};
// The process that started the first library: a child forked from it has none of its threads.
std::atomic<pid_t> gStartingProcess{0};
std::atomic<void (*)()> gExitStart{nullptr};
std::atomic<void (*)()> gExitBegin{nullptr};
std::atomic<void (*)()> gExitEnd{nullptr};
std::atomic<void (*)(std::size_t, bool)> gExitLeft{nullptr};

// The calls in flight, and above them the marks that the exit's end has begun (no call enters)
// and that the exit has started (only the exiting thread's calls enter).
constexpr std::uint32_t kExitBegun = 0x80000000u;
constexpr std::uint32_t kExitStarted = 0x40000000u;
constexpr std::uint32_t kExitMarks = kExitBegun | kExitStarted;
std::atomic<std::uint32_t> gCalls{0};
// The calling thread's own calls in flight.
thread_local std::uint32_t tCalls = 0;
// The calling thread is the one that runs the exit.
thread_local bool tExiting = false;
// What the end waits on for the calls to leave.
pthread_mutex_t gCallsLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gCallsLeft = PTHREAD_COND_INITIALIZER;
// The end found calls still running and left the libraries and the statics as they are.
std::atomic<bool> gLeftAsTheyAre{false};

// Answers whether the exit had started (or its end begun) as the call left.
bool LeaveCall() noexcept {
  if ((gCalls.fetch_sub(1) & kExitMarks) == 0) return false;
  ::pthread_mutex_lock(&gCallsLock);
  ::pthread_cond_broadcast(&gCallsLeft);
  ::pthread_mutex_unlock(&gCallsLock);
  return true;
}

// A call of a thread other than the exiting one that left after the exit started waits here for
// the process to end: nothing wakes it, no signal handler's return and no cancellation.
[[noreturn]] void AwaitTheExit() noexcept {
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  for (;;) ::pause();
}

// The end of the exit's wait for the calls in flight: one wait of ModuleLibrariesExitWait from the
// first time the exit waits (its start), which the end does not make longer. The exiting thread's.
timespec gExitDeadline{};
bool gExitDeadlineSet = false;

// Waits until no call but the exiting thread's own (AOwn) is in flight, at most until the exit's
// deadline; answers the calls in flight then, the exiting thread's included.
std::uint32_t WaitForCalls(std::uint32_t AOwn) noexcept {
  if (!gExitDeadlineSet) {
    gExitDeadlineSet = true;
    timespec& deadline = gExitDeadline;
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(ModuleLibrariesExitWait).count();
    deadline.tv_sec += static_cast<time_t>(wait / 1000000000);
    deadline.tv_nsec += static_cast<long>(wait % 1000000000);
    if (deadline.tv_nsec >= 1000000000) {
      ++deadline.tv_sec;
      deadline.tv_nsec -= 1000000000;
    }
  }
  const timespec deadline = gExitDeadline;
  ::pthread_mutex_lock(&gCallsLock);
  std::uint32_t running = gCalls.load() & ~kExitMarks;
  while (running > AOwn) {
    const int waited = ::pthread_cond_clockwait(&gCallsLeft, &gCallsLock, CLOCK_MONOTONIC, &deadline);
    running = gCalls.load() & ~kExitMarks;
    if (waited == ETIMEDOUT) break;
  }
  ::pthread_mutex_unlock(&gCallsLock);
  return running;
}

void RunExitStart(void*);

void RegisterExitStart() { (void)__real___cxa_atexit(&RunExitStart, nullptr, &__dso_handle); }

template <std::size_t I>
void StartLibrary() {
  if (!gStarted[I].exchange(true) && gStartedCount.fetch_add(1) == 0) {
    gStartingProcess.store(::getpid());
    gArmed.store(true);
    RegisterExitStart();
  }
  Procs[I].Initialize();
}

template <std::size_t I>
void EndLibrary() {
  if (!gStarted[I].exchange(false)) return;
  // Counted as ended before its end runs: a failing end is not tried again at the exit.
  if (gStartedCount.fetch_sub(1) == 1) gArmed.store(false);
  Procs[I].Finalize();
}

template <std::size_t... I>
constexpr std::array<TModuleLibrary, LibraryCount> MakeLibraries(std::index_sequence<I...>) {
  return {TModuleLibrary{Procs[I].Name, &StartLibrary<I>, &EndLibrary<I>}...};
}

constexpr std::array<TModuleLibrary, LibraryCount> Libraries = MakeLibraries(std::make_index_sequence<LibraryCount>());

// The default end: the started libraries' ends in reverse; a failing one does not stop the rest.
void EndStartedLibraries() {
  for (std::size_t i = LibraryCount; i-- > 0;) {
    try {
      Libraries[i].Finalize();
    } catch (...) {
    }
  }
}

void RunEnd(void (*AEnd)()) noexcept {
  try {
    AEnd();
  } catch (...) {
  }
}

// Runs AStep on a thread of its own: the exiting thread's thread-locals (a log's buffers, the
// exception record) are destroyed already, and the end must not use them or make them again.
template <typename TStep>
void RunOnThreadOfItsOwn(TStep AStep) noexcept {
  try {
    std::thread thread(AStep);
    thread.join();
    return;
  } catch (const std::exception&) {
    // No thread to be had: the exiting thread runs it after all.
  }
  AStep();
}

// The exit's start, on the exiting thread: the other threads' calls are let in no more, those in
// flight are brought back (their commands ended) and waited for, at most ModuleLibrariesExitWait;
// the exiting thread's calls (from the exit handlers still to run) go on as ever.
void RunExitStart(void*) {
  if (gStartedCount.load() == 0 || gStartingProcess.load() != ::getpid() || gExitStartRun.exchange(true)) return;
  tExiting = true;
  const std::uint32_t own = tCalls;
  gCalls.fetch_or(kExitStarted);
  if (void (*start)() = gExitStart.load()) {
    try {
      start();
    } catch (...) {
    }
  }
  (void)WaitForCalls(own);
}

void RunExitEnd() {
  if (gStartedCount.load() == 0 || gStartingProcess.load() != ::getpid() || gExitEndRun.exchange(true)) return;
  gArmed.store(false);
  tExiting = true;
  // From here on no call enters; those in flight are waited for.
  const std::uint32_t own = tCalls;
  gCalls.fetch_or(kExitBegun);
  if (void (*begin)() = gExitBegin.load()) {
    try {
      begin();
    } catch (...) {
    }
  }
  if (const std::uint32_t running = WaitForCalls(own); running > 0) {
    gLeftAsTheyAre.store(true);
    if (void (*left)(std::size_t, bool) = gExitLeft.load())
      RunOnThreadOfItsOwn([=] {
        try {
          left(running, own > 0);
        } catch (...) {
        }
      });
    return;
  }
  void (*end)() = gExitEnd.load();
  if (end == nullptr) end = &EndStartedLibraries;
  RunOnThreadOfItsOwn([end] { RunEnd(end); });
}

// A static destructor of the carrier, run by the carrier's end at the exit unless the libraries
// were left as they are. Any thread pushes onto the list; only the end takes from it.
struct TStaticExit {
  void (*Proc)(void*);
  void* Argument;
  TStaticExit* Next;
};

std::atomic<TStaticExit*> gStaticExits{nullptr};

// Newest first, as the run time would: a destructor may register more (a function's static made
// by another's destructor), and those run next.
void RunStaticExits() {
  while (TStaticExit* item = gStaticExits.load()) {
    if (!gStaticExits.compare_exchange_weak(item, item->Next)) continue;
    const TStaticExit record = *item;
    // Taken from the list: nothing else reaches it (a leak check at the exit's end would count it).
    delete item;
    record.Proc(record.Argument);
  }
}

// The objects' destructors run after every exit handler (the dynamic loader's end is the first
// one registered): the process's exit, never an unload, for the module is never unmapped.
__attribute__((destructor)) void EndTheCarrier() {
  RunExitEnd();
  if (!gLeftAsTheyAre.load()) RunStaticExits();
}

std::atomic<void (*)()> gThreadEnd{nullptr};
// The calling thread's end is registered and has not run yet.
thread_local bool tThreadEndArmed = false;

void RunThreadEnd(void*) {
  tThreadEndArmed = false;
  // As a call: not while the thread is inside one, nor once the exit's end has begun.
  if (void (*end)() = gThreadEnd.load(); end != nullptr && tCalls == 0 && EnterModuleLibraries()) {
    RunEnd(end);
    LeaveModuleLibraries();
  }
}

}  // namespace

std::span<const TModuleLibrary> ModuleLibraries() { return Libraries; }

bool EnterModuleLibraries() noexcept {
  if (const std::uint32_t marks = gCalls.fetch_add(1) & kExitMarks;
      (marks & kExitBegun) != 0 || (marks != 0 && !tExiting)) {
    LeaveCall();
    return false;
  }
  ++tCalls;
  return true;
}

void LeaveModuleLibraries() noexcept {
  --tCalls;
  if (LeaveCall() && !tExiting) AwaitTheExit();
}

void SetModuleLibrariesExitStart(void (*AStart)()) { gExitStart.store(AStart); }

void SetModuleLibrariesExitBegin(void (*ABegin)()) { gExitBegin.store(ABegin); }

void SetModuleLibrariesExitEnd(void (*AEnd)()) { gExitEnd.store(AEnd); }

void SetModuleLibrariesExitLeft(void (*ALeft)(std::size_t, bool)) { gExitLeft.store(ALeft); }

void SetModuleLibrariesThreadEnd(void (*AEnd)()) { gThreadEnd.store(AEnd); }

void WatchThreadEnd() {
  if (!tThreadEndArmed) tThreadEndArmed = AtThreadEnd(&RunThreadEnd, nullptr, true);
}

}  // namespace kx

// Every thread-local destructor the link registers comes here (LINKER:--wrap=__cxa_thread_atexit):
// it joins the thread's ends of the run time, after the thread end.
extern "C" int __wrap___cxa_thread_atexit(void (*AProc)(void*), void* AObject, void* ADso) {
  if (kx::AtThreadEnd(AProc, AObject)) return 0;
  return __real___cxa_thread_atexit(AProc, AObject, ADso);
}

// Every static destructor the link registers comes here (LINKER:--wrap=__cxa_atexit): it joins
// the carrier's own list, which the carrier's end runs after the libraries' end (or the run time's
// exit handlers when no record can be had).
extern "C" int __wrap___cxa_atexit(void (*AProc)(void*), void* AArgument, void* ADso) {
  auto* item = new (std::nothrow) kx::TStaticExit{AProc, AArgument, kx::gStaticExits.load()};
  if (item == nullptr) return __real___cxa_atexit(AProc, AArgument, ADso);
  while (!kx::gStaticExits.compare_exchange_weak(item->Next, item)) {
  }
  if (kx::gArmed.load()) kx::RegisterExitStart();
  return 0;
}
