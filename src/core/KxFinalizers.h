// Per-thread finalizers: procedures that release what a thread built for itself (user and
// machine names, format settings, the script call context). Units register theirs at start-up;
// every framework thread runs them all just before it ends, as does a host thread that called the
// module (its thread-end hook, module/OrvanoModule) and the process at shutdown. Each procedure
// must touch only the calling thread's own state.
//
// A thread's thread-locals are destroyed in the reverse order of their making, so a finalizer can
// run after the state it releases was destroyed: a host thread's end hook is made at its first
// call of the module, and state a later call makes goes before it. TKxThreadState keeps such
// state on the heap behind a plain per-thread pointer, which is never destroyed: Release is safe
// at any time, and a thread that never runs its finalizers frees its state when it ends
// (TThreadLocal).
//
// The list itself lives for the process (never destroyed): a thread that ends while the process
// exits, after the statics are gone, still finds it, empty once the library has ended.
#pragma once

#include "platform/rtl/ThreadLocal.h"

namespace kx {

template <typename T>
class TKxThreadState {
 public:
  // The calling thread's state, made at the first call (and again after Release or the thread's
  // end, for a call made from a destructor that runs after it).
  static T& Get() { return tState.Get(); }
  // Frees the calling thread's state; nothing when there is none.
  static void Release() { tState.Reset(); }

 private:
  static inline thread_local TThreadLocal<T> tState;
};

using TFinalizeProc = void (*)();

// Puts the procedure at the front of the list: the newest runs first.
void RegisterFinalizeProc(TFinalizeProc AProc);
// Removes the first entry of the procedure and then runs it once, so the calling thread's
// state goes at once; a procedure not in the list is neither removed nor run.
void UnregisterFinalizeProc(TFinalizeProc AProc);
// Runs a snapshot of the list, newest first; an exception of one procedure is written to the
// debug output ("Error in CallFinalizeProcs()\r\n<message>") and the rest still run. Changes
// to the list made meanwhile do not affect this run.
void CallFinalizeProcs();

// Shutdown of the unit: runs the finalizers for the calling thread, then empties the list.
void FinalizeKxFinalizers();

}  // namespace kx
