// Window handles and the per-thread message queue: a handle is a number naming a window
// procedure on the thread that made it; SendMessage calls that procedure at once, PostMessage
// queues the message on the window's thread, and the pump of that thread delivers posted
// messages in order, then timers that are due, then paint requests. Timers run on the one clock
// of the tree (platform/rtl/Clock.h), so tests pin the tick count and pump.
//
// The main thread is the one that called InitializeUI. Synchronize runs a call on it from any
// other thread while the main thread pumps: while it runs a message loop (RunMessageLoop, a
// modal loop, anything holding a TMessageLoopScope) and for a grace time after each pass of
// ProcessMessages outside a loop, so code that pumps now and then (a pass, a pause, a pass)
// still takes the calls queued between its passes. A call made when the main thread does not
// pump fails at once, and one still waiting when no loop runs and the grace after the last pass
// has run out fails then, both with EMainThreadCallError: a call never blocks for ever.
// Choices of the Linux build: a message sent to a window of another thread goes the same way
// (to the main thread) or fails; posting to a handle that is gone answers false; the grace is
// one second of the real monotonic clock (not the tree's pinnable tick count); a thread's queue
// is freed when the thread ends (the windows it made keep theirs while they live).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/Messages.h"
#include "platform/win/Threads.h"

namespace kx {

inline constexpr StringView SNoMainThreadLoop = u"The main thread runs no message loop; the call cannot be made";
inline constexpr StringView SMainThreadLoopEnded = u"The main thread's message loop ended before the call could run";
inline constexpr StringView SWindowOfOtherThread = u"A message cannot be sent to a window of another thread";

KX_EXCEPTION_CLASS(EMainThreadCallError, Exception);

using TWndProc = std::function<void(TMessage&)>;

// A message as the queue holds it.
struct TWindowMsg {
  HWND hwnd = 0;
  std::uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Makes the calling thread the main thread of the UI layer (and of KRLSystem.IsMainThread);
// FinalizeUI forgets every window, timer and queued message.
void InitializeUI();
void FinalizeUI();
// IsMainThread (platform/win/Threads.h) answers for this thread from then on.

// When the main thread has ended, the calling thread becomes the main thread, and the ended
// thread's windows, with their timers and posted messages, become its own; nothing while the main
// thread lives. For a host that calls the module from thread after thread, one at a time: the
// module adopts the main thread at every call.
void AdoptMainThread();
// The calling thread becomes the main thread, with the windows of the one that was (as
// AdoptMainThread), also while that thread lives, provided it is inside no message loop; false
// (nothing changes) when it is. For a caller whose calls are serialised with every other call
// that uses the window kernel (the module's exports, one at a time): the thread that was main is
// then outside the kernel, and a dialog must show on whichever thread calls.
bool TakeMainThread();

// A window of the calling thread whose messages go to AProc; AParent 0 for a top-level one.
HWND CreateWindowHandle(HWND AParent, TWndProc AProc);
// WM_DESTROY to the window and then its children from the top down, WM_NCDESTROY to the
// children from the bottom up and the window last; then the handles are gone.
void DestroyWindow(HWND AWindow);
bool IsWindow(HWND AWindow);
HWND GetParent(HWND AWindow);
void SetParent(HWND AWindow, HWND ANewParent);
std::vector<HWND> GetChildWindows(HWND AWindow);
// A window that only receives messages (the timer and delayed-event windows).
HWND AllocateHWnd(TWndProc AProc);
void DeallocateHWnd(HWND AWindow);

LRESULT SendMessage(HWND AWindow, std::uint32_t AMsg, WPARAM AWParam = 0, LPARAM ALParam = 0);
bool PostMessage(HWND AWindow, std::uint32_t AMsg, WPARAM AWParam = 0, LPARAM ALParam = 0);
// The first queued message of the calling thread for AWindow (0: any) whose number lies in
// [AMin, AMax] (both 0: any); taken when ARemove.
bool PeekMessage(TWindowMsg& AMsg, HWND AWindow, std::uint32_t AMin, std::uint32_t AMax, bool ARemove);

// Sees each posted message before its window does; true when it dealt with the message (the
// window does not get it then). The controls' filter gives key messages to CN_ handlers first.
using TMessageFilter = bool (*)(TWindowMsg& AMsg);
void SetMessageFilter(TMessageFilter AFilter);

// Delivers what is ready on the calling thread (main-thread calls, posted messages in order,
// due timers, paint requests) until nothing is; whether anything was delivered.
bool ProcessMessages();
// Blocks until something arrives or a timer falls due, at most ATimeoutMs (-1: no limit).
void WaitMessage(int ATimeoutMs = -1);
// Pumps and waits until ATerminated answers true; a message loop for Synchronize's purposes.
void RunMessageLoop(const std::function<bool()>& ATerminated);
// A message loop of the calling thread for as long as the object lives: on the main thread the
// main-thread calls queued meanwhile wait for the loop's next pass instead of failing. Every
// loop that pumps in passes holds one: RunMessageLoop, ShowModal around the backend's modal
// loop, and a backend's own loops (message boxes, file dialogs).
class TMessageLoopScope {
 public:
  TMessageLoopScope();
  ~TMessageLoopScope();
  TMessageLoopScope(const TMessageLoopScope&) = delete;
  TMessageLoopScope& operator=(const TMessageLoopScope&) = delete;

 private:
  // The presents of a paint pass the loop runs within (see PresentWindow), held back meanwhile.
  std::vector<std::pair<HWND, TRect>>* fDeferred;
};
// How long after its last pass (or its last loop) the main thread still counts as pumping, in
// milliseconds; 1000 unless set, and again after FinalizeUI.
void SetMainThreadPumpGrace(int AMilliseconds);
// The number of message loops (and pumps) the calling thread is inside.
int MessageLoopDepth();
// Wakes a thread waiting in WaitMessage.
void WakeMainThread();

// Runs AProc on the main thread and waits for it; an exception it raises comes back here.
void Synchronize(const std::function<void()>& AProc);
// The calls waiting for the main thread now.
int PendingMainThreadCalls();

// WM_TIMER (wParam AId) to AWindow every AElapse milliseconds, the first after AElapse; setting
// an existing timer again restarts it. 0 when the window is gone.
std::uintptr_t SetTimer(HWND AWindow, std::uintptr_t AId, std::uint32_t AElapse);
bool KillTimer(HWND AWindow, std::uintptr_t AId);

// Paint requests: a window with an invalid area gets WM_PAINT when its thread's queue is empty.
void InvalidateWindow(HWND AWindow);
bool ValidateWindow(HWND AWindow);
bool IsWindowInvalid(HWND AWindow);
// WM_PAINT now when the window has an invalid area.
void UpdateWindow(HWND AWindow);
// Shows what was painted into a top-level window's surface on the screen. While the invalid
// windows are painted when the queue is empty, every top-level window is shown once, after all
// of that pass's windows painted: a form never shows with some controls painted and others not
// yet, and a pass over many controls sends the screen one picture rather than one a control.
void PresentWindow(HWND ATopLevel, const TRect& ADirty);

}  // namespace kx
