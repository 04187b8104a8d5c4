// Per-thread finalizers: procedures that release what a thread built for itself (user and
// machine names, format settings, the script call context). Units register theirs at start-up;
// every framework thread runs them all just before it ends, as does the process at shutdown.
// Each procedure must touch only the calling thread's own state.
#pragma once

namespace kx {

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
